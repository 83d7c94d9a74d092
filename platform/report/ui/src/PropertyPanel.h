#pragma once
// The designer's property editor: the fields of the selected object or band,
// written into the model as they are edited. Rows that do not apply to the
// selection are hidden.

#include "platform/report/ReportModel.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace tdv::report::detail {

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(QWidget *parent = nullptr);

    void setReport(Report *report) { report_ = report; }
    // The object (and its band), else the band, else nothing.
    void setTarget(Band *band, ReportObject *object);
    Band *band() const { return band_; }
    ReportObject *object() const { return object_; }
    // Values again from the model (after the canvas moved something).
    void reload();
    // What the data-set and data-field lists offer.
    void setDataNames(const QStringList &sources, const QStringList &fieldExpressions);
    void setKindText(std::function<QString(Band *, ReportObject *)> fn) { kindText_ = std::move(fn); }
    void setGridStep(double mm);

    QPlainTextEdit *textEditor() const { return text_; }
    // Inserts at the text editor's cursor and writes the text back.
    void insertIntoText(const QString &s);

Q_SIGNALS:
    // `structure`: a name changed (lists show it).
    void changed(bool structure);

private:
    template <class W> W *row(const char *labelName, const QString &label, W *field);
    void showRows();
    void showRow(QWidget *field, bool visible);
    void apply(const std::function<void()> &fn, bool structure = false);
    void applyName();
    void applyFormat();
    void fillFormatPresets(int kind);
    QToolButton *colorButton(const char *name);
    void setButtonColor(QToolButton *button, const QColor &c);
    void pickColor(QToolButton *button, const std::function<QColor()> &get,
                   const std::function<void(const QColor &)> &set, bool allowNone);

    Report *report_ = nullptr;
    Band *band_ = nullptr;
    ReportObject *object_ = nullptr;
    bool loading_ = false;
    bool checkingName_ = false;
    std::function<QString(Band *, ReportObject *)> kindText_;

    QFormLayout *form_ = nullptr;
    QLabel *kind_ = nullptr;
    QLineEdit *name_ = nullptr;
    QDoubleSpinBox *left_ = nullptr, *top_ = nullptr, *width_ = nullptr, *height_ = nullptr;
    QCheckBox *visible_ = nullptr;
    QDoubleSpinBox *bandHeight_ = nullptr;
    QComboBox *dataSet_ = nullptr;
    QSpinBox *rowCount_ = nullptr;
    QLineEdit *condition_ = nullptr;
    QLineEdit *group_ = nullptr;
    QWidget *bandOptions_ = nullptr;
    QCheckBox *keepTogether_ = nullptr, *startNewPage_ = nullptr, *stretch_ = nullptr;
    QCheckBox *onFirstPage_ = nullptr, *onLastPage_ = nullptr, *reprint_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
    QWidget *fontRow_ = nullptr;
    QFontComboBox *fontFamily_ = nullptr;
    QDoubleSpinBox *fontSize_ = nullptr;
    QToolButton *bold_ = nullptr, *italic_ = nullptr, *underline_ = nullptr, *fontColor_ = nullptr;
    QWidget *alignRow_ = nullptr;
    QComboBox *hAlign_ = nullptr, *vAlign_ = nullptr;
    QWidget *textOptions_ = nullptr;
    QCheckBox *wordWrap_ = nullptr, *expressions_ = nullptr, *hideZeros_ = nullptr;
    QWidget *frameRow_ = nullptr;
    QCheckBox *frameLeft_ = nullptr, *frameTop_ = nullptr, *frameRight_ = nullptr, *frameBottom_ = nullptr;
    QDoubleSpinBox *frameWidth_ = nullptr;
    QToolButton *frameColor_ = nullptr;
    QWidget *fillRow_ = nullptr;
    QToolButton *fillColor_ = nullptr;
    QWidget *formatRow_ = nullptr;
    QComboBox *formatKind_ = nullptr, *format_ = nullptr;
    QLineEdit *tag_ = nullptr;
    QComboBox *dataField_ = nullptr;
    QWidget *pictureRow_ = nullptr;
    QComboBox *scale_ = nullptr;
    QCheckBox *center_ = nullptr;
    QWidget *barcodeRow_ = nullptr;
    QComboBox *symbology_ = nullptr;
    QCheckBox *showText_ = nullptr;
    QWidget *penRow_ = nullptr;
    QDoubleSpinBox *penWidth_ = nullptr;
    QComboBox *penStyle_ = nullptr;
    QToolButton *penColor_ = nullptr;
    QComboBox *shape_ = nullptr;
};

} // namespace tdv::report::detail
