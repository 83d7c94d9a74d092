#pragma once
// The line rules of the supplier order and of the goods reception, as
// lineRules(dm, kind) gives them to every edit of those kinds:
// - order lines: a negative price or quantity is refused, a line whose
//   stock has moved keeps its quantity;
// - reception lines: a received quantity above 0, never more than what
//   remains of the order line the reception line names (the other
//   receptions of that line counted), and a line whose stock has moved
//   keeps its quantity.
// A refusal shows its box and throws SilentAbort from the field's
// assignment: the field keeps its previous value.

#include "datalayer/documents/DocumentService.h"

namespace tdv::data {

LineRules purchaseLineRules(TDataModule1 &dm, const DocumentKind &kind);

} // namespace tdv::data
