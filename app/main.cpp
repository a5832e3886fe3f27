#include "app/Program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Program::Initialize();
    Program::CreateForms();
    const int result = Program::Run(QCoreApplication::arguments());
    Program::DestroyForms();
    return result;
}
