#pragma once
// The provinces (postal codes) of the installation's country: TfmWilaya
// lists them and TfmAddWilaya adds or edits one. Provinces are common to
// every company; changing a province's code re-codes the clients and
// suppliers of every company folder that carried the old one.

#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/ListWindow.h"

#include <functional>

class QLineEdit;

class TfmAddWilaya : public tdv::ui::kit::CardWindow {
    Q_OBJECT
public:
    explicit TfmAddWilaya(QWidget *owner = nullptr);
    int Execute();
    int Tag = 1;
    int id = 0; // the edited row (0: a new one)
    QLineEdit *edWilaya = nullptr;
    QLineEdit *edCode = nullptr;

protected:
    bool validate() override;
    void apply() override;
};

class TfmWilaya : public tdv::ui::kit::ListWindow {
    Q_OBJECT
public:
    explicit TfmWilaya(QWidget *owner = nullptr);
    ~TfmWilaya() override;
    int Execute();
    std::function<int(TfmAddWilaya &)> onEntry;

private:
    void Add();
    void Modify();
    void Remove();
    int runEntry(TfmAddWilaya &entry);
};
