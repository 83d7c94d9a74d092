#include "platform/ui/kit/CardWindow.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tdv::ui::kit {

CardWindow::CardWindow(QWidget *owner, const QString &systemName, DataSource *source)
    : Form(owner, systemName), source_(source), layout_(new QVBoxLayout(this))
{
}

CardWindow::~CardWindow() = default;

db::DataSet *CardWindow::dataSet() const
{
    return source_ ? source_->dataSet() : nullptr;
}

FormRows &CardWindow::rows()
{
    if (!rows_) {
        auto *page = new QWidget(this);
        layout_->insertWidget(0, page, 1);
        rows_.emplace(page);
        rows_->layout()->setContentsMargins(0, 0, 0, 0);
    }
    return *rows_;
}

QTabWidget *CardWindow::pages(const QString &objectName)
{
    if (!pages_) {
        pages_ = named(new QTabWidget(this), objectName);
        layout_->insertWidget(0, pages_, 1);
    }
    return pages_;
}

FormRows CardWindow::addPage(const QString &pageName, const QString &title)
{
    return FormRows::tab(pages(), pageName, title);
}

void CardWindow::addStandardButtons(std::function<void()> help)
{
    if (help) {
        QPushButton *cmdHelp = addButton(QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
        // The help button sits at the left, before the row's stretch.
        buttonRow()->removeWidget(cmdHelp);
        buttonRow()->insertWidget(0, cmdHelp);
        connectAction(cmdHelp, &QPushButton::clicked, this, [help] { help(); });
    }
    ok_ = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    ok_->setDefault(true);
    cancel_ = addButton(QStringLiteral("cmdCancel"), QStringLiteral("A&nnuler"));
    connectAction(ok_, &QPushButton::clicked, this, [this] { ok(); });
    connectAction(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
}

void CardWindow::ok()
{
    if (!validate())
        return;
    storeValues();
    if (db::DataSet *ds = dataSet(); ds && ds->isEditing()) {
        // A control still holding a typed value writes it first.
        source_->updateRecord();
        ds->post();
    }
    apply();
    setModalResult(mrOk);
}

void CardWindow::cancel()
{
    reject();
}

void CardWindow::reject()
{
    if (db::DataSet *ds = dataSet(); ds && ds->isEditing())
        ds->cancel();
    Form::reject();
}

} // namespace tdv::ui::kit
