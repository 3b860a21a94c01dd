#pragma once

namespace velatto::sales {

// The most tickets one line may hold. Every ticket brings a participant record, so an absurd
// quantity from a faulty caller would exhaust memory instead of selling anything.
inline constexpr int kMaxLineQuantity = 10'000;

}  // namespace velatto::sales
