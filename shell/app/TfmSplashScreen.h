#pragma once
// The splash window shown while the program starts: product, edition,
// installation mode, version and language. Creating it loads the picture
// module (ImageModule), names the application and creates the shared login
// dialog fmPassWord. The start shows it, then HoldOnScreen keeps it up for
// its minimum time while window messages go on being served.

#include "platform/ui/Form.h"

#include <QElapsedTimer>

class QLabel;

class TfmSplashScreen : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfmSplashScreen(QWidget *owner = nullptr);
    ~TfmSplashScreen() override;

    // Returns once `minimumMs` have passed since the window was shown,
    // serving window messages meanwhile (not a sleep).
    void HoldOnScreen(int minimumMs);

    // The installation mode line for an installation type ("M", "C", "S")
    // and a language (1 French, 2 English); empty for any other type.
    static QString InstallModeText(const QString &installType, int language);
    // The edition lines for an edition word; empty for an unknown word (the
    // label then keeps its designed text).
    static QString EditionText(const QString &edition, int language);

    QLabel *Image1 = nullptr; // the product's picture
    QLabel *Image2 = nullptr; // the band along the bottom
    QLabel *Label1 = nullptr; // "Tradivo"
    QLabel *Label2 = nullptr; // the edition
    QLabel *Label3 = nullptr; // "Pour Linux"
    QLabel *Label4 = nullptr; // version and build date
    QLabel *Label5 = nullptr; // "Version française"
    QLabel *Label6 = nullptr; // the maker's web address
    QLabel *Label7 = nullptr; // the installation mode

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();

    QElapsedTimer shownAt_;
};
