#pragma once
// The analysis rows of one stem in one flat array: value (row, channel) is at
// row * width + channel. One allocation per stem, however many rows, so a
// file of many short rows costs what its values cost and no more.

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameRows {
  public:
    FrameRows() = default;
    explicit FrameRows(int32_t width) : rowWidth(width > 0 ? static_cast<size_t>(width) : 0) {}

    size_t size() const { return rowCount; }
    bool empty() const { return rowCount == 0; }
    size_t width() const { return rowWidth; }

    // Unchecked: row < size(), channel < width().
    float at(size_t row, size_t channel) const { return values[row * rowWidth + channel]; }
    const float* row(size_t r) const { return values.data() + r * rowWidth; }

    void reserve(size_t rows) { values.reserve(rows * rowWidth); }
    // Appends a row of zeros and returns it for filling.
    float* appendRow() {
        values.resize(values.size() + rowWidth, 0.0f);
        ++rowCount;
        return values.data() + (rowCount - 1) * rowWidth;
    }

  private:
    std::vector<float> values;
    size_t rowCount = 0;
    size_t rowWidth = 0;
};
