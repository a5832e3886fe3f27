#pragma once

#include "platform/widgets/FontChoice.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

/**
 * The font dialog's window, after the classic Windows one, in Russian: face,
 * style and size each as a box over a list, strike-out, underline, a list of
 * the 16 standard colours, a sample and the script. Every control has an
 * object name, so tests can drive it.
 */
class FontDialogWindow : public QDialog
{
    Q_OBJECT

public:
    explicit FontDialogWindow(const TFont &font, QWidget *parent = nullptr);

    /** The shown font with what the user chose taken over. */
    TFont ChosenFont() const;

private:
    void CreateControls();
    void FillFaces();
    void FillColours();
    void FillScripts();
    void ShowFont();

    void FaceTyped(const QString &text);
    void FaceSelected(QListWidgetItem *item);
    void SizeTyped(const QString &text);
    void SizeSelected(QListWidgetItem *item);
    void StyleSelected(QListWidgetItem *item);
    void ColourPicked(int index);
    void ScriptPicked(int index);

    /** Another face may not have the script shown: then show one it has. */
    void FitScriptToFace();
    void ChoiceChanged();
    void UpdateSample();
    void UpdateOkButton();

    FontChoice CurrentChoice() const;
    QString CurrentFace() const;
    TFontStyles CurrentStyle() const;
    TFontCharset CurrentCharset() const;
    TColor CurrentColour() const;

    TFont shown_;
    bool colourPicked_ = false;
    bool scriptPicked_ = false;
    bool syncing_ = false;

    QLineEdit *faceEdit_ = nullptr;
    QListWidget *faceList_ = nullptr;
    QLineEdit *styleEdit_ = nullptr;
    QListWidget *styleList_ = nullptr;
    QLineEdit *sizeEdit_ = nullptr;
    QListWidget *sizeList_ = nullptr;
    QGroupBox *effectsBox_ = nullptr;
    QCheckBox *strikeOutCheck_ = nullptr;
    QCheckBox *underlineCheck_ = nullptr;
    QComboBox *colourCombo_ = nullptr;
    QGroupBox *sampleBox_ = nullptr;
    QLabel *sampleLabel_ = nullptr;
    QComboBox *scriptCombo_ = nullptr;
    QPushButton *okButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};
