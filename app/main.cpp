#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("QUILLORA"));
    window.setGeometry(110, 121, 890, 580);
    window.show();
    return app.exec();
}
