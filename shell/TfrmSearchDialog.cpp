/*
 * A lookup dialog over any query. OpenQuery opens the SQL on the given database, formats the
 * fields and shows them in a read-only grid. The filter box narrows the rows to those whose second
 * field starts with the typed text. Arrow and page keys typed in the filter box go to the grid. A
 * double click, Enter in the grid, or OK closes the dialog with OK, and the query's current record
 * is the choice. Recherche opens the search dialog on the same query. Until OpenQuery has run,
 * neither the filter nor Recherche does anything.
 */
#include "shell/TfrmSearchDialog.h"

#include "shell/TfmDlgSearch.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using tdv::db::Predicate;
using tdv::ui::named;

TfrmSearchDialog::TfrmSearchDialog(QWidget *owner) : Form(owner, QStringLiteral("TfrmSearchDialog"))
{
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    lblFilterBy = named(new QLabel(this), QStringLiteral("lblFilterBy"));
    lblFilterBy->hide();
    layout->addWidget(lblFilterBy);

    edFilter = named(new QLineEdit(this), QStringLiteral("edFilter"));
    edFilter->setClearButtonEnabled(true);
    // The dialog itself watches the filter box's keys, in eventFilter, to pass navigation keys on
    // to the grid.
    edFilter->installEventFilter(this);
    layout->addWidget(edFilter);

    dsSearch = new tdv::ui::DataSource(this);
    dsSearch->setObjectName(QStringLiteral("dsSearch"));
    dsSearch->setAutoEdit(false);
    DBGrid1 = new tdv::ui::DataGrid(dsSearch, this, QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setMinimumSize(520, 300);
    // A RowHeight of zero or less keeps the grid's own row height; OpenQuery applies it again.
    if (RowHeight > 0)
        DBGrid1->setRowHeight(RowHeight);
    layout->addWidget(DBGrid1, 1);

    auto *bottom = new QHBoxLayout;
    DBNavigator1 = new tdv::ui::DBNavigator(dsSearch, this, QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons(tdv::ui::NavigateButton::First | tdv::ui::NavigateButton::Prior |
                                    tdv::ui::NavigateButton::Next | tdv::ui::NavigateButton::Last);
    bottom->addWidget(DBNavigator1);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    cmdSearch = addButton(QStringLiteral("cmdSearch"), QStringLiteral("Recherche"), tdv::ui::mrNone, bottom);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrOk, bottom);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrCancel, bottom);
    cmdOk->setDefault(true);

    connect(edFilter, &QLineEdit::textChanged, this,
            [this](const QString &text) { tdv::ui::guarded([&] { applyFilter(text); }); });
    connect(DBGrid1, &tdv::ui::DataGrid::recordDoubleClicked, this,
            [this] { setModalResult(tdv::ui::mrOk); });
    connect(DBGrid1, &tdv::ui::DataGrid::enterPressed, this, [this] { setModalResult(tdv::ui::mrOk); });
    tdv::ui::connectAction(cmdSearch, &QPushButton::clicked, this, &TfrmSearchDialog::openSearchDialog);

    resize(640, 460);
    translate({}, [this] { retranslate(); });
}

TfrmSearchDialog::~TfrmSearchDialog()
{
    // The grid lets go of the query before it goes.
    dsSearch->setDataSet(nullptr);
    // frmSearchDialog is cleared only when it points at this dialog, so it does not keep pointing
    // at a destroyed window.
    if (frmSearchDialog == this)
        frmSearchDialog = nullptr;
}

void TfrmSearchDialog::retranslate()
{
    const QString hint =
        tdv::i18n::message(objectName(), QStringLiteral("strstrHint"),
                           QStringLiteral("Aidez vous du filtre en tapant des caractères..."));
    edFilter->setToolTip(hint);
    edFilter->setPlaceholderText(hint);
    // The hidden label reads the translated prefix, two spaces and the caption last passed to
    // OpenQuery.
    lblFilterBy->setText(
        tdv::i18n::message(objectName(), QStringLiteral("strstrFilterBy"), QStringLiteral("Filtre par")) +
        QStringLiteral("  ") + caption_);
}

void TfrmSearchDialog::OpenQuery(const QString &databaseName, const QString &sql, const QString &caption,
                                 const QString &param1Value, const QString &)
{
    auto query = std::make_unique<tdv::db::Query>();
    query->setObjectName(QStringLiteral("qrySearch"));
    query->setSessionName(sessionName_);
    query->setDatabaseName(databaseName);
    query->setSql(sql);
    if (!param1Value.isEmpty())
        query->setParam(QStringLiteral("param1"), param1Value);
    // If open throws, the previous query stays shown, because the new one is installed only after
    // this point and is freed with the unique_ptr.
    query->open();

    for (tdv::db::Field *field : query->fields()) {
        switch (field->type()) {
        case tdv::db::FieldType::Number:
            field->setDisplayFormat(QuantityFormat);
            break;
        case tdv::db::FieldType::Currency:
            field->setDisplayFormat(MoneyFormat);
            break;
        case tdv::db::FieldType::Logical:
            field->setDisplayValues(QStringLiteral("Yes;No"));
            break;
        default:
            break;
        }
    }

    // The filter box starts empty on the new rows.
    {
        // Blocking the signals keeps the clear from running applyFilter against the old query,
        // which is still in query_.
        const QSignalBlocker block(edFilter);
        edFilter->clear();
    }
    // The data source takes the new query before query_ is replaced, so the old query, destroyed
    // by the move, is no longer attached to it.
    dsSearch->setDataSet(query.get());
    query_ = std::move(query);
    caption_ = caption;
    setWindowTitle(caption);
    retranslate();
    if (RowHeight > 0)
        DBGrid1->setRowHeight(RowHeight);
    // The first two titles name the fields.
    for (int section = 0; section < 2 && section < query_->fieldCount(); ++section)
        DBGrid1->dataModel()->setColumnTitle(section, query_->field(section)->displayLabel());
}

QColor TfrmSearchDialog::alternateRowColor() const
{
    return DBGrid1->alternateRowColor();
}

void TfrmSearchDialog::setAlternateRowColor(const QColor &colour)
{
    DBGrid1->setAlternateRowColor(colour);
}

void TfrmSearchDialog::applyFilter(const QString &text)
{
    // Nothing happens before OpenQuery or while the query is closed.
    if (!query_ || !query_->isActive())
        return;
    // An empty text turns filtering off and resets the predicate, so every row shows again.
    if (text.isEmpty()) {
        query_->setFiltered(false);
        query_->setFilter(Predicate());
        return;
    }
    // The filter works on the second field, so a query with fewer than two fields is never
    // filtered.
    if (query_->fieldCount() < 2)
        return;
    // Rows whose second field begins with the text are kept; for example, typing DU keeps DUPONT
    // and drops ADUR.
    query_->setFilter(Predicate::startsWith(query_->field(1)->name(), text, true));
    query_->setFiltered(true);
}

void TfrmSearchDialog::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // Each showing starts with an empty filter; this clear is not blocked, so it also drops any
    // filter still set on the query.
    edFilter->clear();
    edFilter->setFocus();
}

bool TfrmSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The arrows and page keys in the filter box move through the rows.
    if (watched == edFilter && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The key is sent on unchanged and consumed, so the text box does not act on it while
            // the grid's current row moves.
            QApplication::sendEvent(DBGrid1, event);
            return true;
        default:
            break;
        }
    }
    return Form::eventFilter(watched, event);
}

void TfrmSearchDialog::openSearchDialog()
{
    if (!query_)
        return;
    // A shared fmDlgSearch, when one exists, is reused on this query; otherwise a local dialog
    // lives only for this call.
    if (fmDlgSearch) {
        fmDlgSearch->SetDataSet(query_.get());
        fmDlgSearch->Execute();
        return;
    }
    TfmDlgSearch search(this);
    search.SetDataSet(query_.get());
    search.Execute();
}
