#pragma once
// The first-start assistant's help window ("Informations"): a read-only text
// filling it and "&Fermer la fenêtre".
//
//   annexa::TfrmInfos infos(assistant);
//   infos.setLines({"Le type d'entités ...", "..."});
//   infos.execute();

#include "platform/ui/Form.h"

class QPlainTextEdit;

namespace annexa {

class TfrmInfos : public tdv::ui::Form {
    Q_OBJECT
public:
    explicit TfrmInfos(QWidget *owner);
    // Clears the text and shows these lines.
    void setLines(const QStringList &lines);

    QPlainTextEdit *Memo1 = nullptr;
};

} // namespace annexa
