/*
 * Compiles an order's key and optional condition against the table's fields, fixing the key layout
 * once. KeyFor and EntryFor turn a record into its entry, and Update maps a before/after pair onto
 * Replace, Remove or Insert.
 */
#include "platform/xbe/index/order_binding.h"

namespace xbe::index {

BoundOrder::BoundOrder(Order& order, expr::KeyFormat format, const expr::FieldCatalog& table)
    : order_(order), key_(expr::Expression::Compile(order.Info().keyExpression, table)) {
  if (!order.Info().forExpression.empty()) {
    condition_ = expr::Expression::Compile(order.Info().forExpression, table);
    // kAny passes here, so a condition typed only at evaluation is accepted.
    if (condition_.ResultType() != expr::Type::kLogical && condition_.ResultType() != expr::Type::kAny)
      throw expr::ExprError(expr::ErrorKind::kTypeMismatch, "Type mismatch: an index condition must be logical",
                            order.Info().forExpression);
  }
  // The key alone needs a fixed type, since the layout is set once from it.
  if (key_.ResultType() == expr::Type::kAny)
    throw expr::ExprError(expr::ErrorKind::kTypeMismatch, "Type mismatch: the key has no fixed type",
                          order.Info().keyExpression);
  layout_ = expr::KeyLayout{format, key_.ResultType(), order.Info().keyLength, order.Info().keyDecimals};
  order.SetKeyType(layout_.type);
}

std::string BoundOrder::KeyFor(const expr::RecordContext& record, const expr::EvalSettings& settings) const {
  return expr::EncodeKey(key_.Evaluate(record, settings), layout_, key_.Text());
}

std::optional<KeyEntry> BoundOrder::EntryFor(const expr::RecordContext& record,
                                            const expr::EvalSettings& settings) const {
  if (!condition_.Empty() && !condition_.EvaluateLogical(record, settings)) return std::nullopt;
  return KeyEntry{KeyFor(record, settings), record.RecordNumber()};
}

bool BoundOrder::Update(const std::optional<KeyEntry>& before, const std::optional<KeyEntry>& after) {
  if (before && after) return order_.Replace(*before, *after);
  if (before) return order_.Remove(*before);
  // Insert's result is dropped: a duplicate a unique order refuses still returns true.
  if (after) order_.Insert(*after);
  return true;
}

}  // namespace xbe::index
