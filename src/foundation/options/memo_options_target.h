#pragma once

namespace tessaly {

class TPlusMemoOptions;

// What the editor options need of an editor control: it takes the indent, gutter, line numbers,
// background picture and printing options. The SQL editor control implements it.
class MemoOptionsTarget {
public:
    virtual ~MemoOptionsTarget() = default;
    virtual void ApplyMemoOptions(const TPlusMemoOptions& options) = 0;
};

} // namespace tessaly
