// The last pass of every render: blends the effect's output with the source
// by the global blend amount, draws the audio monitor when it is switched on
// and the progress banner while the analysis tool runs. Everything is
// computed per pixel from the two parameter blocks; there is no other state.
//
// Pixel frame: x counts columns from the left, y counts rows from the bottom
// row (surface row 0 is the bottom of an OpenFX image). Layout coordinates are
// u = x / width and t = 1 - y / height, so t is 0 at the top edge. Text is
// placed by a top row index yTop = trunc(f * height) and extends downward.

#include "gpu/FinalProcessing.h"

#include "kernel_launch.h"

namespace {

// ---- bitmap font ---------------------------------------------------------

constexpr int FONT_GLYPH_COUNT = 37;
constexpr int FONT_ROWS = 12;

}  // namespace

// 8x12 block capitals: glyphs 0-25 "A"-"Z", 26-35 "0"-"9", 36 the space.
// One byte per row, top row first; bit 7 is the leftmost column.
__constant__ unsigned char FONT_8x12[FONT_GLYPH_COUNT * FONT_ROWS] = {
    0x18, 0x3C, 0x24, 0x66, 0x42, 0x42, 0x7E, 0xFF, 0xC3, 0xC3, 0xC3, 0x00,  // A
    0xFC, 0xC6, 0xC6, 0xC6, 0xFC, 0xC6, 0xC3, 0xC3, 0xC6, 0xFC, 0x00, 0x00,  // B
    0x3C, 0x66, 0xC2, 0xC0, 0xC0, 0xC0, 0xC0, 0xC2, 0x66, 0x3C, 0x00, 0x00,  // C
    0xF8, 0xCC, 0xC6, 0xC3, 0xC3, 0xC3, 0xC3, 0xC6, 0xCC, 0xF8, 0x00, 0x00,  // D
    0xFE, 0xC0, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00, 0x00,  // E
    0xFE, 0xC0, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00, 0x00,  // F
    0x3C, 0x66, 0xC0, 0xC0, 0xC0, 0xDE, 0xC2, 0xC2, 0x66, 0x3C, 0x00, 0x00,  // G
    0xC3, 0xC3, 0xC3, 0xC3, 0xFF, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x00, 0x00,  // H
    0x7E, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00, 0x00,  // I
    0x0F, 0x06, 0x06, 0x06, 0x06, 0x06, 0xC6, 0xC6, 0x6C, 0x38, 0x00, 0x00,  // J
    0xC6, 0xCC, 0xD8, 0xF0, 0xE0, 0xF0, 0xD8, 0xCC, 0xC6, 0xC3, 0x00, 0x00,  // K
    0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00, 0x00,  // L
    0xC3, 0xE7, 0xFF, 0xDB, 0xDB, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x00, 0x00,  // M
    0xC3, 0xE3, 0xF3, 0xD3, 0xDB, 0xCB, 0xCF, 0xC7, 0xC3, 0xC3, 0x00, 0x00,  // N
    0x3C, 0x66, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x3C, 0x00, 0x00,  // O
    0xFC, 0xC6, 0xC3, 0xC3, 0xC6, 0xFC, 0xC0, 0xC0, 0xC0, 0xC0, 0x00, 0x00,  // P
    0x3C, 0x66, 0xC3, 0xC3, 0xC3, 0xC3, 0xDB, 0xCE, 0x66, 0x3B, 0x00, 0x00,  // Q
    0xFC, 0xC6, 0xC3, 0xC3, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0xC3, 0x00, 0x00,  // R
    0x7C, 0xC6, 0xC0, 0xC0, 0x7C, 0x03, 0x03, 0x03, 0xC6, 0x7C, 0x00, 0x00,  // S
    0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0x00,  // T
    0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x3C, 0x00, 0x00,  // U
    0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x66, 0x66, 0x3C, 0x3C, 0x18, 0x00, 0x00,  // V
    0xC3, 0xC3, 0xC3, 0xC3, 0xDB, 0xDB, 0xDB, 0xFF, 0xE7, 0xC3, 0x00, 0x00,  // W
    0xC3, 0xC3, 0x66, 0x3C, 0x18, 0x18, 0x3C, 0x66, 0xC3, 0xC3, 0x00, 0x00,  // X
    0xC3, 0xC3, 0x66, 0x3C, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00, 0x00,  // Y
    0xFF, 0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0xC0, 0xFF, 0x00, 0x00,  // Z
    0x3C, 0x66, 0xC7, 0xCF, 0xDB, 0xF3, 0xE3, 0xC3, 0x66, 0x3C, 0x00, 0x00,  // 0
    0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00, 0x00,  // 1
    0x7C, 0xC6, 0x03, 0x03, 0x06, 0x1C, 0x30, 0x60, 0xC0, 0xFE, 0x00, 0x00,  // 2
    0x7C, 0xC6, 0x03, 0x03, 0x3C, 0x03, 0x03, 0x03, 0xC6, 0x7C, 0x00, 0x00,  // 3
    0x06, 0x0E, 0x1E, 0x36, 0x66, 0xC6, 0xFF, 0x06, 0x06, 0x06, 0x00, 0x00,  // 4
    0xFE, 0xC0, 0xC0, 0xFC, 0x06, 0x03, 0x03, 0x03, 0xC6, 0x7C, 0x00, 0x00,  // 5
    0x3C, 0x60, 0xC0, 0xC0, 0xFC, 0xC6, 0xC3, 0xC3, 0x66, 0x3C, 0x00, 0x00,  // 6
    0xFF, 0x03, 0x06, 0x0C, 0x18, 0x18, 0x30, 0x30, 0x30, 0x30, 0x00, 0x00,  // 7
    0x7C, 0xC6, 0xC6, 0xC6, 0x7C, 0xC6, 0xC3, 0xC3, 0xC6, 0x7C, 0x00, 0x00,  // 8
    0x3C, 0x66, 0xC3, 0xC3, 0x67, 0x3B, 0x03, 0x06, 0x0C, 0x70, 0x00, 0x00,  // 9
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // space
};

namespace {

// One meter column of the monitor: its label and the channel it shows.
struct ChannelDisplay {
    char label[8];
    int length;
    int channel;
};

__constant__ ChannelDisplay ANALYSIS_CHANNELS[4] = {{"RMS", 3, 1}, {"BEAT", 4, 2}, {"CENT", 4, 10}, {"ONSET", 5, 0}};
__constant__ ChannelDisplay FREQ_CHANNELS[7] = {{"SUB", 3, 3},  {"BASS", 4, 4}, {"LMID", 4, 5}, {"MID", 3, 6},
                                                {"HMID", 4, 7}, {"HIGH", 4, 8}, {"BRIL", 4, 9}};
__constant__ ChannelDisplay BEAT_CHANNELS[9] = {{"PULSE", 5, 11}, {"DOWN", 4, 12}, {"B2", 2, 13},
                                                {"B3", 2, 14},    {"B4", 2, 15},   {"B5", 2, 16},
                                                {"B6", 2, 17},    {"B7", 2, 18},   {"B8", 2, 19}};
__constant__ ChannelDisplay TAP_CHANNELS[4] = {{"TAP1", 4, 20}, {"TAP2", 4, 21}, {"TAP3", 4, 22}, {"TAP4", 4, 23}};

__constant__ float STEM_COLORS[17][3] = {
    {0.5f, 0.5f, 0.5f},    {0.88f, 0.31f, 0.13f}, {0.13f, 0.38f, 0.88f}, {0.25f, 0.75f, 0.25f}, {0.81f, 0.75f, 0.13f},
    {0.13f, 0.75f, 0.75f}, {0.63f, 0.25f, 0.81f}, {0.81f, 0.25f, 0.63f}, {0.81f, 0.56f, 0.13f}, {0.13f, 0.63f, 0.63f},
    {0.75f, 0.38f, 0.13f}, {0.5f, 0.81f, 0.5f},   {0.81f, 0.5f, 0.63f},  {0.7f, 0.7f, 0.3f},    {0.3f, 0.7f, 0.7f},
    {0.7f, 0.3f, 0.7f},    {0.6f, 0.6f, 0.6f}};

// ---- small device helpers -------------------------------------------------

__device__ __forceinline__ int imax(int a, int b) { return a > b ? a : b; }
__device__ __forceinline__ int imin(int a, int b) { return a < b ? a : b; }
__device__ __forceinline__ float clamp01(float v) { return fminf(fmaxf(v, 0.0f), 1.0f); }

__device__ __forceinline__ float3 rgb(float r, float g, float b) { return make_float3(r, g, b); }
__device__ __forceinline__ float3 grey(float v) { return make_float3(v, v, v); }
__device__ __forceinline__ float3 scaled(float3 c, float s) { return make_float3(c.x * s, c.y * s, c.z * s); }
__device__ __forceinline__ float3 boosted(float3 c, float s) {
    return make_float3(fminf(c.x * s, 1.0f), fminf(c.y * s, 1.0f), fminf(c.z * s, 1.0f));
}

// Character height, width and gap of one text style, in whole pixels.
struct TextStyle {
    int h;
    int w;
    int gap;
};

__device__ __forceinline__ TextStyle makeStyle(int h, int gap) {
    TextStyle s;
    s.h = h;
    s.w = 8 * h / 12;
    s.gap = gap;
    return s;
}
__device__ __forceinline__ int smallHeight(int H) { return imax((int)(0.018f * (float)H), 10); }
__device__ __forceinline__ TextStyle smallStyle(int H) {
    int h = smallHeight(H);
    return makeStyle(h, 8 * h < 60 ? 1 : 8 * h / 60);
}
__device__ __forceinline__ TextStyle largeStyle(int H) {
    int h = imax((int)(0.022f * (float)H), 12);
    return makeStyle(h, imax(h / 4, 2));
}
__device__ __forceinline__ TextStyle tinyStyle(int H) {
    int h = imax(smallHeight(H) * 3 / 4, 8);
    return makeStyle(h, 8 * h / 60);
}
__device__ __forceinline__ int bannerHeight(int H) { return imax((int)(0.03f * (float)H), 14); }
__device__ __forceinline__ TextStyle bannerStyle(int H) {
    int h = bannerHeight(H);
    return makeStyle(h, h < 6 ? 1 : h / 6);
}
__device__ __forceinline__ TextStyle progressStyle(int H) {
    int h = imax(bannerHeight(H) * 3 / 4, 10);
    return makeStyle(h, h < 8 ? 1 : 8 * h / 60);
}

// Glyph of a character, -1 for characters the font does not have.
__device__ __forceinline__ int fontIndex(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    if (c == ' ') return 36;
    return -1;
}

// Length of a fixed-size label up to its first zero byte.
__device__ __forceinline__ int devStrLen(const char* s, int maxLen) {
    int n = 0;
    while (n < maxLen && s[n] != 0) ++n;
    return n;
}

// Is pixel (col, row) of a glyph cell of size w x h lit? The 8x12 bitmap is
// scaled to the cell by nearest sampling.
__device__ __forceinline__ bool glyphLit(char c, int col, int row, const TextStyle& s) {
    int glyph = fontIndex(c);
    if (glyph < 0) return false;
    int r = row * 12 / s.h;
    int k = col * 8 / s.w;
    if (r > 11 || k > 7) return false;
    return ((FONT_8x12[glyph * 12 + r] >> (7 - k)) & 1) != 0;
}

// Horizontal text of n characters whose first character starts at column
// left and whose top row is yTop.
// Up to eight characters made at run time, held in one register: a local
// character array read at a per-pixel index would live in local memory.
struct PackedText {
    unsigned long long bits = 0;
    __device__ __forceinline__ void set(int i, char ch) { bits |= (unsigned long long)(unsigned char)ch << (8 * i); }
    __device__ __forceinline__ char operator[](int i) const { return (char)((bits >> (8 * i)) & 0xffu); }
};

// Text: a const char* or a PackedText.
template <class Text>
__device__ __forceinline__ bool sampleText(int x, int y, const Text& text, int n, int left, int yTop,
                                           const TextStyle& s) {
    int px = x - left;
    int py = yTop - y;
    if (px < 0 || py < 0 || py >= s.h || s.w <= 0) return false;
    int advance = s.w + s.gap;
    int c = px / advance;
    if (c >= n) return false;
    int col = px - c * advance;
    if (col >= s.w) return false;
    return glyphLit(text[c], col, py, s);
}

// Horizontal text centred on the column trunc(centreU * width).
template <class Text>
__device__ __forceinline__ bool sampleCenteredLabel(int x, int y, const Text& text, int n, float centreU, int yTop,
                                                    const TextStyle& s, int width) {
    int textWidth = n * (s.w + s.gap) - s.gap;
    int left = (int)(centreU * (float)width) - textWidth / 2;
    return sampleText(x, y, text, n, left, yTop, s);
}

// Letters stacked from top to bottom in one column, centred on
// (trunc(centreU * width), trunc(centreF * height)).
__device__ __forceinline__ bool sampleTextVertical(int x, int y, const char* text, int n, float centreU, float centreF,
                                                   const TextStyle& s, int width, int height) {
    int advance = s.h + s.gap;
    int total = n * advance - s.gap;
    int left = (int)(centreU * (float)width) - s.h / 3;
    int yTop = (int)(centreF * (float)height) + total / 2;
    int px = x - left;
    int py = yTop - y;
    if (px < 0 || px >= s.w || py < 0) return false;
    int c = py / advance;
    if (c >= n) return false;
    int row = py - c * advance;
    if (row >= s.h) return false;
    return glyphLit(text[c], px, row, s);
}

__device__ __forceinline__ float3 channelColor(int ch) {
    switch (ch) {
        case 0:
            return rgb(0.9f, 0.35f, 0.8f);
        case 1:
            return rgb(0.85f, 0.15f, 0.15f);
        case 2:
            return rgb(1.0f, 0.85f, 0.2f);
        case 10:
            return rgb(0.3f, 0.9f, 0.9f);
        case 11:
            return rgb(1.0f, 0.55f, 0.1f);
        case 12:
            return rgb(1.0f, 0.25f, 0.0f);
        case 13:
            return rgb(1.0f, 0.75f, 0.35f);
        case 14:
            return rgb(1.0f, 0.6f, 0.2f);
        case 15:
            return rgb(0.95f, 0.45f, 0.1f);
        case 16:
            return rgb(0.85f, 0.35f, 0.08f);
        case 17:
            return rgb(0.7f, 0.28f, 0.05f);
        case 18:
            return rgb(0.55f, 0.22f, 0.04f);
        case 19:
            return rgb(0.4f, 0.18f, 0.03f);
        case 20:
            return rgb(0.35f, 0.85f, 0.45f);
        case 21:
            return rgb(0.3f, 0.7f, 1.0f);
        case 22:
            return rgb(0.95f, 0.55f, 0.95f);
        case 23:
            return rgb(1.0f, 0.95f, 0.35f);
        default:
            break;
    }
    if (ch >= 3 && ch <= 9) {
        // Frequency bands run through a rainbow from red to violet.
        float h = ((float)(ch - 3) / 7.0f) * 0.75f;
        float r = clamp01(fabsf(6.0f * h - 3.0f) - 1.0f);
        float g = clamp01(2.0f - fabsf(6.0f * h - 2.0f));
        float b = clamp01(2.0f - fabsf(6.0f * h - 4.0f));
        return rgb(0.95f * (0.45f + 0.55f * r), 0.95f * (0.45f + 0.55f * g), 0.95f * (0.45f + 0.55f * b));
    }
    return grey(0.5f);
}

__device__ __forceinline__ float3 stemColor(int index) {
    if (index < 0 || index > 16) return grey(0.5f);
    return rgb(STEM_COLORS[index][0], STEM_COLORS[index][1], STEM_COLORS[index][2]);
}

// The colour index of shown stem `stem`, 0 for a stem outside the record.
__device__ __forceinline__ int stemColorIndexOf(const AudioVisualizerData& viz, int stem) {
    return (stem >= 0 && stem < 16) ? viz.stemColorIndex[stem] : 0;
}

// Beat (11-19) and tap (20-23) channels: their monitor column, else null.
__device__ __forceinline__ const ChannelDisplay* findGlobalChannelDisplay(int ch) {
    if (ch >= 11 && ch <= 19) return &BEAT_CHANNELS[ch - 11];
    if (ch >= 20 && ch <= 23) return &TAP_CHANNELS[ch - 20];
    return nullptr;
}

__device__ __forceinline__ bool inRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Draws one group of channel meters starting at u = start.
__device__ __forceinline__ void drawChannelGroup(float3& c, float& a, int x, int y, float u, float t,
                                                 const ChannelDisplay* table, int count, float start,
                                                 const AudioVisualizerData& viz, const TextStyle& small, int labelTop,
                                                 int width) {
    const float cw = 0.755f / 24.0f;
    for (int k = 0; k < count; ++k) {
        float x0 = start + (float)k * cw;
        float x1 = x0 + 0.9f * cw;
        int ch = table[k].channel;
        float value = viz.channelValues[ch];
        float3 col = channelColor(ch);
        bool selected = ch == viz.selectedChannel;
        bool inColumn = inRange(u, x0, x1);
        if (selected && inColumn && inRange(t, 0.28f, 0.6f)) {
            c = grey(0.18f);
            a = 1.0f;
        }
        if (inColumn && inRange(t, 0.6f - 0.32f * clamp01(value), 0.6f)) {
            c = selected ? boosted(col, 1.3f) : scaled(col, 0.7f);
            a = 1.0f;
        }
        if (sampleCenteredLabel(x, y, table[k].label, table[k].length, (x0 + x1) * 0.5f, labelTop, small, width)) {
            c = selected ? grey(1.0f) : col;
            a = 1.0f;
        }
    }
}

// The whole monitor: stems at the top, channel meters in the middle, routing
// slots at the bottom.
__device__ __forceinline__ void drawMonitor(float3& c, float& a, int x, int y, float u, float t, int width, int height,
                                            const AudioVisualizerData& viz) {
    const TextStyle small = smallStyle(height);
    const TextStyle large = largeStyle(height);
    const TextStyle tiny = tinyStyle(height);

    // Backdrop.
    c = viz.showDimmed ? scaled(c, 0.18f) : grey(0.0f);

    // Separator lines between the three rows.
    if (inRange(u, 0.1f, 0.9f) && (inRange(t, 0.232f, 0.238f) || inRange(t, 0.652f, 0.658f))) {
        c = grey(0.18f);
        a = 1.0f;
    }

    // Stem row.
    int n = imin(imax(viz.numStems, 1), 16);
    float cw = 0.8f / (float)imax(n, 6);
    int stemTop = (int)(0.8f * (float)height);
    for (int i = 0; i < n; ++i) {
        float x0 = 0.1f + (float)i * cw;
        float x1 = x0 + 0.88f * cw;
        float3 col = stemColor(viz.stemColorIndex[i]);
        bool selected = i == viz.selectedStem;
        bool inColumn = inRange(u, x0, x1);
        if (selected && inColumn && inRange(t, 0.05f, 0.19f)) {
            c = grey(0.18f);
            a = 1.0f;
        }
        if (inColumn && inRange(t, 0.19f - 0.14f * clamp01(viz.stemLevels[i]), 0.19f)) {
            c = selected ? boosted(col, 1.3f) : scaled(col, 0.7f);
            a = 1.0f;
        }
        int len = devStrLen(viz.stemLabels[i], 6);
        if (sampleCenteredLabel(x, y, viz.stemLabels[i], len, (x0 + x1) * 0.5f, stemTop, small, width)) {
            c = selected ? grey(1.0f) : col;
            a = 1.0f;
        }
    }
    if (sampleTextVertical(x, y, "STEMS", 5, 0.05f, 0.88f, large, width, height)) {
        c = grey(0.85f);
        a = 1.0f;
    }

    // Group panels around the channel meters.
    if (inRange(t, 0.275f, 0.63f)) {
        const float lefts[4] = {0.095f, 0.235833f, 0.471042f, 0.769167f};
        const float rights[4] = {0.230833f, 0.466042f, 0.764167f, 0.905f};
        for (int r = 0; r < 4; ++r) {
            if (!inRange(u, lefts[r], rights[r])) continue;
            if (t <= 0.277f || t >= 0.628f || fabsf(u - lefts[r]) <= 0.001f || fabsf(u - rights[r]) <= 0.001f) {
                c = grey(0.25f);
                a = 1.0f;
            }
        }
    }

    // Channel meters.
    int meterLabelTop = (int)(0.39f * (float)height);
    drawChannelGroup(c, a, x, y, u, t, ANALYSIS_CHANNELS, 4, 0.1f, viz, small, meterLabelTop, width);
    drawChannelGroup(c, a, x, y, u, t, FREQ_CHANNELS, 7, 0.240833f, viz, small, meterLabelTop, width);
    drawChannelGroup(c, a, x, y, u, t, BEAT_CHANNELS, 9, 0.476042f, viz, small, meterLabelTop, width);
    drawChannelGroup(c, a, x, y, u, t, TAP_CHANNELS, 4, 0.774167f, viz, small, meterLabelTop, width);

    // Group titles.
    int titleTop = (int)(0.74f * (float)height);
    if (sampleCenteredLabel(x, y, "ANALYSIS", 8, 0.162917f, titleTop, small, width) ||
        sampleCenteredLabel(x, y, "FREQUENCY", 9, 0.350937f, titleTop, small, width) ||
        sampleCenteredLabel(x, y, "BEATS", 5, 0.617604f, titleTop, small, width) ||
        sampleCenteredLabel(x, y, "TAPS", 4, 0.837083f, titleTop, small, width)) {
        c = grey(0.5f);
        a = 1.0f;
    }

    // Name of the selected stem, stacked beside the channel meters.
    if (sampleTextVertical(x, y, viz.selectedStemLabel, devStrLen(viz.selectedStemLabel, 8), 0.05f, 0.56f, large, width,
                           height)) {
        c = boosted(stemColor(stemColorIndexOf(viz, viz.selectedStem)), 1.2f);
        a = 1.0f;
    }

    // Routing slots.
    int slots = viz.numSlots > 0 ? viz.numSlots : viz.numActiveSlots;
    if (slots >= 1) {
        float rw = 0.8f / (float)slots;
        int numberTop = (int)(0.09f * (float)height);
        int sourceTop = (int)(0.065f * (float)height);
        int shown = imin(slots, 16);
        for (int i = 0; i < shown; ++i) {
            float x0 = 0.1f + (float)i * rw;
            float x1 = x0 + 0.85f * rw;
            int ch = viz.slotChannel[i];
            bool active = ch > -1 && i < viz.numActiveSlots;
            bool selected = i == viz.selectedSlot;
            bool muted = viz.slotMuted[i] != 0;
            int stem = viz.slotStem[i];
            bool stemShown = stem >= 0 && stem < 16;
            bool beatOrTap = ch >= 11 && ch <= 23;
            bool inColumn = inRange(u, x0, x1);
            if (selected && inColumn && inRange(t, 0.69f, 0.9f)) {
                c = grey(0.18f);
                a = 1.0f;
            }
            if (active && inColumn && inRange(t, 0.9f - 0.21f * clamp01(viz.slotValues[i]), 0.9f)) {
                float3 base = channelColor(ch);
                if (ch >= 0 && ch <= 10 && u <= x0 + 0.8f * (x1 - x0)) {
                    base = stemColor(stemShown ? viz.stemColorIndex[stem] : 0);
                }
                if (muted) {
                    c = scaled(base, selected ? 0.5f : 0.25f);
                } else {
                    c = selected ? boosted(base, 1.3f) : scaled(base, 0.7f);
                }
                a = 1.0f;
            }
            int number = i + 1;
            PackedText label;
            label.set(0, number <= 9 ? 'R' : '1');
            label.set(1, (char)('0' + number % 10));
            if (sampleCenteredLabel(x, y, label, 2, (x0 + x1) * 0.5f, numberTop, small, width)) {
                c = selected ? grey(1.0f) : (active ? channelColor(ch) : grey(0.2f));
                a = 1.0f;
            }
            if (active) {
                const char* source = nullptr;
                int sourceLen = 0;
                float3 sourceColor = grey(1.0f);
                if (beatOrTap) {
                    const ChannelDisplay* d = findGlobalChannelDisplay(ch);
                    source = d->label;
                    sourceLen = d->length;
                    sourceColor = channelColor(ch);
                } else if (stemShown) {
                    source = viz.stemLabels[stem];
                    sourceLen = devStrLen(viz.stemLabels[stem], 6);
                    sourceColor = stemColor(viz.stemColorIndex[stem]);
                }
                if (source && sampleCenteredLabel(x, y, source, sourceLen, (x0 + x1) * 0.5f, sourceTop, tiny, width)) {
                    c = selected ? grey(1.0f) : sourceColor;
                    a = 1.0f;
                }
            }
        }
    }
    if (sampleTextVertical(x, y, "ROUTES", 6, 0.05f, 0.205f, large, width, height)) {
        c = grey(0.85f);
        a = 1.0f;
    }
}

// The banner shown while the analysis tool runs: a title, a progress bar and
// a "current total" counter.
__device__ __forceinline__ void drawProgressBanner(float3& c, float& a, int x, int y, float u, float t, int width,
                                                   int height, const AudioVisualizerData& viz) {
    if (!inRange(t, 0.82f, 0.92f) || !inRange(u, 0.25f, 0.75f)) return;
    c = scaled(c, 0.3f);

    const TextStyle banner = bannerStyle(height);
    int titleTop = (int)(0.165f * (float)height);
    bool lit = viz.stemsRun == 1 ? sampleCenteredLabel(x, y, "EXTRACTING STEMS", 16, 0.5f, titleTop, banner, width)
                                 : sampleCenteredLabel(x, y, "ANALYZING AUDIO", 15, 0.5f, titleTop, banner, width);
    if (lit) {
        c = grey(1.0f);
        a = 1.0f;
    }

    int total = viz.progressTotal;
    if (inRange(t, 0.875f, 0.895f) && inRange(u, 0.27f, 0.73f)) {
        if (t <= 0.877f || t >= 0.893f || u <= 0.271f || u >= 0.729f) {
            c = grey(0.4f);
        } else {
            float fillEnd = total >= 1 ? 0.27f + 0.46f * ((float)viz.progressCurrent / (float)total) : 0.27f;
            c = u <= fillEnd ? rgb(0.3f, 0.8f, 0.4f) : grey(0.12f);
        }
        a = 1.0f;
    }

    if (total >= 1) {
        // At most two digits of each number.
        PackedText text;
        int n = 0;
        int cur = viz.progressCurrent < 0 ? 0 : viz.progressCurrent % 100;
        int tot = total % 100;
        if (cur >= 10) text.set(n++, (char)('0' + cur / 10));
        text.set(n++, (char)('0' + cur % 10));
        text.set(n++, ' ');
        if (tot >= 10) text.set(n++, (char)('0' + tot / 10));
        text.set(n++, (char)('0' + tot % 10));
        if (sampleCenteredLabel(x, y, text, n, 0.5f, (int)(0.095f * (float)height), progressStyle(height), width)) {
            c = grey(0.6f);
            a = 1.0f;
        }
    }
}

// Global blend of one pixel with the source, all four channels.
__device__ __forceinline__ void blendWithSource(float3& c, float& a, cudaSurfaceObject_t source, int x, int y,
                                                float blend) {
    float4 s;
    surf2Dread(&s, source, x * (int)sizeof(float4), y);
    const float keep = 1.0f - blend;
    c.x = c.x * blend + s.x * keep;
    c.y = c.y * blend + s.y * keep;
    c.z = c.z * blend + s.z * keep;
    a = a * blend + s.w * keep;
}

}  // namespace

// The monitor record is indexed at run time (labels, per-stem and per-slot
// values), which would make nvcc copy the 636-byte parameter into every
// thread's local memory; as a grid constant it is read where it is
// (OFXFW_GRID_CONSTANT, set by the real-CUDA build where the architectures
// allow it).
#ifndef OFXFW_GRID_CONSTANT
#define OFXFW_GRID_CONSTANT
#endif

__global__ void applyFinalProcessingKernel(cudaSurfaceObject_t output, cudaSurfaceObject_t source,
                                           SystemParameters params, const OFXFW_GRID_CONSTANT AudioVisualizerData viz) {
    const int x = (int)(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = (int)(blockIdx.y * blockDim.y + threadIdx.y);
    const int width = params.width;
    const int height = params.height;
    if (x >= width || y >= height) return;

    float4 px;
    surf2Dread(&px, output, x * (int)sizeof(float4), y);
    float3 c = make_float3(px.x, px.y, px.z);
    float a = px.w;

    const float u = (float)x / (float)width;
    const float t = 1.0f - (float)y / (float)height;
    const bool monitor = viz.showMonitor != 0;

    if (monitor) drawMonitor(c, a, x, y, u, t, width, height, viz);

    if (source != 0 && params.globalBlend < 1.0f) blendWithSource(c, a, source, x, y, params.globalBlend);
    if (monitor) a = 1.0f;

    if (viz.analysisRunning) drawProgressBanner(c, a, x, y, u, t, width, height, viz);

    surf2Dwrite(make_float4(c.x, c.y, c.z, a), output, x * (int)sizeof(float4), y);
}

// The same pass when neither the monitor nor the banner is shown: only the
// global blend. Every pixel is still read and written; the kernel simply
// carries no monitor record, which a CPU build would otherwise copy for
// every thread.
__global__ void applyFinalBlendKernel(cudaSurfaceObject_t output, cudaSurfaceObject_t source, SystemParameters params) {
    const int x = (int)(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = (int)(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= params.width || y >= params.height) return;
    float4 px;
    surf2Dread(&px, output, x * (int)sizeof(float4), y);
    float3 c = make_float3(px.x, px.y, px.z);
    float a = px.w;
    if (source != 0 && params.globalBlend < 1.0f) blendWithSource(c, a, source, x, y, params.globalBlend);
    surf2Dwrite(make_float4(c.x, c.y, c.z, a), output, x * (int)sizeof(float4), y);
}

cudaError_t launchFinalProcessingKernel(cudaStream_t stream, cudaSurfaceObject_t output, cudaSurfaceObject_t source,
                                        const SystemParameters& params, const AudioVisualizerData& viz) {
    const dim3 block(16, 16, 1);
    const dim3 grid((unsigned)((params.width + 15) / 16), (unsigned)((params.height + 15) / 16), 1);
    if (!viz.showMonitor && !viz.analysisRunning) {
        return launchKernel(applyFinalBlendKernel, grid, block, 0, stream, output, source, params);
    }
    return launchKernel(applyFinalProcessingKernel, grid, block, 0, stream, output, source, params, viz);
}
