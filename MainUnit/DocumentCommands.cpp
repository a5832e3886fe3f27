// The document commands of the main window: New, Open, Save, Save As, Font.
// Each toolbar handler is the same operation as its menu handler.

#include "MainUnit.h"

#include "ChildUnit/DocumentRecorder.h"
#include "ChildUnit/DocumentWatch.h"

#include "platform/core/errors/Exceptions.h"
#include "platform/core/files/ExpandFileName.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Memo.h"

#include <QUrl>

namespace {

const QString saveDialogTitle = QStringLiteral("Сохранить файл как...");

/** Writes a document to the chosen file, which becomes its title; it is then unchanged. */
void saveUnder(TChildForm *document, const QString &fileName)
{
    if (!document)
        return;
    if (!document->Watch->SaveToFile(fileName))
        return;
    document->SetCaption(fileName);
    document->Memo1->Tag = 0;
    document->Recorder->Unchanged(fileName);
}

} // namespace

void TMainForm::N2Click(QObject *)
{
    new TChildForm(this);
}

void TMainForm::ToolButton1Click(QObject *Sender)
{
    N2Click(Sender);
}

void TMainForm::N3Click(QObject *)
{
    if (!OpenDialog1.Execute(this))
        return;
    OpenDocument(OpenDialog1.FileName);
}

void TMainForm::OpenDocument(const QString &fileName)
{
    ChildForm = new TChildForm(this);
    ChildForm->Watch->LoadFromFile(fileName);
    ChildForm->SetCaption(fileName);
    ChildForm->Memo1->Tag = 0;
    ChildForm->Recorder->Unchanged(fileName);
}

void TMainForm::OpenFiles(const QList<QUrl> &files)
{
    for (const QUrl &file : files) {
        guarded([&] {
            // file://localhost/ is this machine too; file://elsewhere/ is not.
            const bool here = file.host().isEmpty() || file.host() == QLatin1String("localhost");
            if (!file.isLocalFile() || !here)
                throw ENotLocalFile(file.toDisplayString());
            // "file:notes.txt" is relative too: captions are full paths.
            OpenDocument(expandFileName(file.path(QUrl::FullyDecoded)));
        });
    }
}

void TMainForm::ToolButton2Click(QObject *Sender)
{
    N3Click(Sender);
}

void TMainForm::N4Click(QObject *Sender)
{
    if (MDIChildCount() == 0)
        return;
    SaveDialog1.Title = saveDialogTitle;
    if (SaveDialog1.Execute(this)) {
        saveUnder(ActiveMDIChild(), SaveDialog1.FileName);
        return;
    }
    TChildForm *document = ActiveMDIChild();
    if (!document)
        return;
    if (document->Caption() == UntitledCaption) {
        N5Click(Sender);
        return;
    }
    if (!document->Watch->SaveToFile(document->Caption()))
        return;
    document->Memo1->Tag = 0;
    document->Recorder->Unchanged(document->Caption());
}

void TMainForm::ToolButton3Click(QObject *Sender)
{
    N4Click(Sender);
}

void TMainForm::N5Click(QObject *)
{
    if (MDIChildCount() == 0)
        return;
    SaveDialog1.Title = saveDialogTitle;
    if (!SaveDialog1.Execute(this))
        return;
    saveUnder(ActiveMDIChild(), SaveDialog1.FileName);
}

void TMainForm::ToolButton4Click(QObject *Sender)
{
    N5Click(Sender);
}

void TMainForm::N22Click(QObject *)
{
    // The current document may have been closed since Open or start-up set it.
    if (!ChildForm)
        return;
    if (!FontDialog1.Execute(this) || !ChildForm)
        return;
    ChildForm->Memo1->SetFont(FontDialog1.Font);
    ChildForm->Recorder->FontChanged();
}
