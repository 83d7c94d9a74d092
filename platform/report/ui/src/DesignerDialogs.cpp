/*
 * Three modal forms used by the designer: page options, the template's variables, and the data
 * sources the template uses. None of them changes the model while it is open. The caller reads the
 * result afterwards through applyTo, variables() or used(), normally after the dialog returned OK.
 * PageOptionsDialog keeps its paper list in step with the width and height typed in.
 * VariablesDialog keeps the OK button from closing while a name is invalid or used twice.
 */
#include "DesignerDialogs.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tdv::report::detail {

using tdv::ui::named;

namespace {

// A paper format given by its portrait size in millimetres. Combo index i stands for papers[i],
// and the entry added after the last one is the custom entry.
struct Paper {
    const char *name;
    double width, height; // portrait, mm
};
const Paper papers[] = {
    {"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

// Builds a named spin box with one decimal and a " mm" suffix. QDoubleSpinBox clamps any value
// outside [min, max] to the nearer bound.
QDoubleSpinBox *millimetres(QWidget *parent, const char *name, double min, double max)
{
    auto *s = named(new QDoubleSpinBox(parent), QString::fromLatin1(name));
    s->setDecimals(1);
    s->setRange(min, max);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

// Enter accepts the form because OK is the default button. Callers compare execute() with mrOk.
void addOkCancel(tdv::ui::Form *form)
{
    QPushButton *ok = form->addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrOk);
    ok->setDefault(true);
    form->addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel);
}

} // namespace

// ---- page options ------------------------------------------------------------------

PageOptionsDialog::PageOptionsDialog(QWidget *owner, const ReportPage &page)
    : Form(owner, QStringLiteral("DesignerPageOptions"))
{
    setWindowTitle(QStringLiteral("Options de la page"));
    auto *layout = new QVBoxLayout(this);

    auto *paperBox = named(new QGroupBox(QStringLiteral("Papier"), this), QStringLiteral("grpPaper"));
    auto *paperForm = new QFormLayout(paperBox);
    name_ = named(new QLineEdit(page.name(), this), QStringLiteral("edPageName"));
    paperForm->addRow(named(new QLabel(QStringLiteral("Nom"), this), QStringLiteral("lblPageName")), name_);
    // The combo lists the entries of papers in the same order, then the custom entry at index
    // std::size(papers), which sizeEdited selects when no format matches.
    paper_ = named(new QComboBox(this), QStringLiteral("cbPaper"));
    for (const Paper &p : papers)
        paper_->addItem(QString::fromLatin1(p.name));
    paper_->addItem(QStringLiteral("Personnalisé"));
    paperForm->addRow(named(new QLabel(QStringLiteral("Format"), this), QStringLiteral("lblPaper")), paper_);
    width_ = millimetres(this, "spPaperWidth", 10, 2000);
    height_ = millimetres(this, "spPaperHeight", 10, 2000);
    paperForm->addRow(named(new QLabel(QStringLiteral("Largeur"), this), QStringLiteral("lblPaperWidth")),
                      width_);
    paperForm->addRow(named(new QLabel(QStringLiteral("Hauteur"), this), QStringLiteral("lblPaperHeight")),
                      height_);
    portrait_ = named(new QRadioButton(QStringLiteral("Portrait"), this), QStringLiteral("rbPortrait"));
    landscape_ = named(new QRadioButton(QStringLiteral("Paysage"), this), QStringLiteral("rbLandscape"));
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(portrait_);
    orientation->addWidget(landscape_);
    orientation->addStretch(1);
    paperForm->addRow(
        named(new QLabel(QStringLiteral("Orientation"), this), QStringLiteral("lblOrientation")),
        orientation);
    layout->addWidget(paperBox);

    auto *marginBox = named(new QGroupBox(QStringLiteral("Marges"), this), QStringLiteral("grpMargins"));
    auto *marginForm = new QFormLayout(marginBox);
    left_ = millimetres(this, "spLeftMargin", 0, 500);
    top_ = millimetres(this, "spTopMargin", 0, 500);
    right_ = millimetres(this, "spRightMargin", 0, 500);
    bottom_ = millimetres(this, "spBottomMargin", 0, 500);
    marginForm->addRow(named(new QLabel(QStringLiteral("Gauche"), this), QStringLiteral("lblLeftMargin")),
                       left_);
    marginForm->addRow(named(new QLabel(QStringLiteral("Haut"), this), QStringLiteral("lblTopMargin")), top_);
    marginForm->addRow(named(new QLabel(QStringLiteral("Droite"), this), QStringLiteral("lblRightMargin")),
                       right_);
    marginForm->addRow(named(new QLabel(QStringLiteral("Bas"), this), QStringLiteral("lblBottomMargin")),
                       bottom_);
    layout->addWidget(marginBox);
    addOkCancel(this);

    // The spin boxes are filled before the valueChanged connections below exist, so filling them
    // runs no slot. The explicit sizeEdited call afterwards selects the matching format once.
    width_->setValue(page.paperWidth());
    height_->setValue(page.paperHeight());
    (page.isLandscape() ? landscape_ : portrait_)->setChecked(true);
    left_->setValue(page.leftMargin());
    top_->setValue(page.topMargin());
    right_->setValue(page.rightMargin());
    bottom_->setValue(page.bottomMargin());
    sizeEdited();

    // activated fires only on a choice made by the user, not on the setCurrentIndex done by
    // sizeEdited, so matching a format never rewrites the sizes.
    connect(paper_, &QComboBox::activated, this, &PageOptionsDialog::paperChosen);
    connect(width_, &QDoubleSpinBox::valueChanged, this, &PageOptionsDialog::sizeEdited);
    connect(height_, &QDoubleSpinBox::valueChanged, this, &PageOptionsDialog::sizeEdited);
    translate();
}

// Indexes outside papers, such as the custom entry, leave the sizes as typed. updating_ covers the
// gap between the two setValue calls: going from A4 to A5, the width is already 148 while the
// height is still 297, which matches no format and would otherwise flip the list to custom.
void PageOptionsDialog::paperChosen(int index)
{
    if (index < 0 || index >= int(std::size(papers)))
        return;
    updating_ = true;
    width_->setValue(papers[index].width);
    height_->setValue(papers[index].height);
    updating_ = false;
}

void PageOptionsDialog::sizeEdited()
{
    if (updating_)
        return;
    // The list names the paper the sizes are, else "custom".
    int found = int(std::size(papers));
    for (int i = 0; i < int(std::size(papers)); ++i) {
        if (std::abs(width_->value() - papers[i].width) < 0.05 &&
            std::abs(height_->value() - papers[i].height) < 0.05)
            found = i;
    }
    paper_->setCurrentIndex(found);
}

// Every field is written, changed or not. The name is stored trimmed, and the sizes stay in
// portrait order, with the orientation set separately.
void PageOptionsDialog::applyTo(ReportPage &page) const
{
    page.setName(name_->text().trimmed());
    page.setPaperSize(width_->value(), height_->value());
    page.setLandscape(landscape_->isChecked());
    page.setMargins(left_->value(), top_->value(), right_->value(), bottom_->value());
}

// ---- variables ------------------------------------------------------------------------

VariablesDialog::VariablesDialog(QWidget *owner, const QList<ReportVariable> &variables)
    : Form(owner, QStringLiteral("DesignerVariables"))
{
    setWindowTitle(QStringLiteral("Variables"));
    auto *layout = new QVBoxLayout(this);
    // One row per existing variable, with the name in column 0 and the expression in column 1.
    grid_ = named(new QTableWidget(int(variables.size()), 2, this), QStringLiteral("gridVariables"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Expression")});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setVisible(false);
    grid_->setColumnWidth(0, 160);
    for (int i = 0; i < variables.size(); ++i) {
        grid_->setItem(i, 0, new QTableWidgetItem(variables[i].name));
        grid_->setItem(i, 1, new QTableWidgetItem(variables[i].expression));
    }
    layout->addWidget(grid_, 1);

    auto *rowButtons = new QHBoxLayout;
    // mrNone keeps these row buttons from closing the form.
    QPushButton *add =
        addButton(QStringLiteral("btnAddVariable"), QStringLiteral("&Ajouter"), tdv::ui::mrNone, rowButtons);
    QPushButton *remove = addButton(QStringLiteral("btnRemoveVariable"), QStringLiteral("&Supprimer"),
                                    tdv::ui::mrNone, rowButtons);
    rowButtons->addStretch(1);
    layout->addLayout(rowButtons);
    addOkCancel(this);
    resize(520, 340);

    // The new row gets real, empty items so that item(r, 0) and item(r, 1) are never null, then
    // editing starts on its name cell.
    connect(add, &QPushButton::clicked, this, [this] {
        const int r = grid_->rowCount();
        grid_->insertRow(r);
        grid_->setItem(r, 0, new QTableWidgetItem);
        grid_->setItem(r, 1, new QTableWidgetItem);
        grid_->setCurrentCell(r, 0);
        grid_->editItem(grid_->item(r, 0));
    });
    // currentRow is -1 when no cell is current, and then nothing is removed.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (grid_->currentRow() >= 0)
            grid_->removeRow(grid_->currentRow());
    });
    translate();
}

// A missing item counts as empty text. A row is dropped only when both cells are empty, so a row
// with an expression but no name is kept and done() then rejects it.
QList<ReportVariable> VariablesDialog::variables() const
{
    QList<ReportVariable> out;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const QString name = grid_->item(r, 0) ? grid_->item(r, 0)->text().trimmed() : QString();
        const QString expression = grid_->item(r, 1) ? grid_->item(r, 1)->text().trimmed() : QString();
        if (name.isEmpty() && expression.isEmpty())
            continue; // a row added and left empty
        out.append({name, expression});
    }
    return out;
}

// Any result other than OK, such as Cancel or closing the window, passes straight through.
void VariablesDialog::done(int result)
{
    if (result == tdv::ui::mrOk) {
        // A name must be a letter or underscore followed by letters, digits or underscores, so
        // "2x" and an empty name both fail. Names are compared ignoring case, so "Total" followed
        // by "TOTAL" is refused.
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        QSet<QString> seen;
        for (const ReportVariable &v : variables()) {
            const QString key = v.name.toLower();
            if (!identifier.match(v.name).hasMatch() || seen.contains(key)) {
                tdv::ui::messageBox(
                    i18n::message(QStringLiteral("DesignerWindow"), QStringLiteral("strstrWarning"),
                                  QStringLiteral("Attention")),
                    i18n::message(objectName(), QStringLiteral("strmsgBadVariable"),
                                  QStringLiteral("Nom de variable incorrect ou en double : « %1 »"))
                        .arg(v.name),
                    tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
                // Returning without calling Form::done keeps the dialog open so the row can be
                // corrected.
                return;
            }
            seen.insert(key);
        }
    }
    Form::done(result);
}

// ---- report data -------------------------------------------------------------------------

ReportDataDialog::ReportDataDialog(QWidget *owner, const QStringList &available, const QStringList &used)
    : Form(owner, QStringLiteral("DesignerReportData"))
{
    setWindowTitle(QStringLiteral("Données du document"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(named(new QLabel(QStringLiteral("Sources de données utilisées par le modèle :"), this),
                            QStringLiteral("lblDataSets")));
    list_ = named(new QListWidget(this), QStringLiteral("lstDataSets"));
    // The list shows the available sources, then any used name they lack, compared ignoring case.
    // With available {Ventes, Clients} and used {ventes, Stock}, the list is Ventes, Clients,
    // Stock, and Ventes and Stock are checked.
    QStringList names = available;
    for (const QString &u : used) {
        if (!names.contains(u, Qt::CaseInsensitive))
            names << u;
    }
    for (const QString &n : names) {
        auto *item = new QListWidgetItem(n, list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(used.contains(n, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list_, 1);
    addOkCancel(this);
    resize(360, 320);
    translate();
}

// Returns the checked entries in list order, spelled as listed. A used name that differs from an
// available one only in case therefore comes back in the available spelling.
QStringList ReportDataDialog::used() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->checkState() == Qt::Checked)
            out << list_->item(i)->text();
    }
    return out;
}

} // namespace tdv::report::detail
