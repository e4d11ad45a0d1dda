#include "platform/render/png.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace engine::render {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Length and distance code tables of deflate (RFC 1951, 3.2.5).
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// ---- writing ----------------------------------------------------------------------------------

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Bits(std::uint32_t value, int count) {  // least significant bit first
        acc_ |= static_cast<std::uint64_t>(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            filled_ -= 8;
        }
    }
    void Code(std::uint32_t code, int length) {  // Huffman codes go most significant bit first
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
        Bits(reversed, length);
    }
    void Flush() {
        if (filled_ > 0) Bits(0, 8 - filled_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int filled_ = 0;
};

void FixedLiteral(BitWriter& w, int symbol) {
    if (symbol < 144) w.Code(0x30 + symbol, 8);
    else if (symbol < 256) w.Code(0x190 + (symbol - 144), 9);
    else if (symbol < 280) w.Code(symbol - 256, 7);
    else w.Code(0xC0 + (symbol - 280), 8);
}

void FixedMatch(BitWriter& w, int length, int distance) {
    int li = 28;
    while (kLengthBase[static_cast<std::size_t>(li)] > length) --li;
    FixedLiteral(w, 257 + li);
    w.Bits(static_cast<std::uint32_t>(length - kLengthBase[static_cast<std::size_t>(li)]), kLengthExtra[static_cast<std::size_t>(li)]);
    int di = 29;
    while (kDistBase[static_cast<std::size_t>(di)] > distance) --di;
    w.Code(static_cast<std::uint32_t>(di), 5);
    w.Bits(static_cast<std::uint32_t>(distance - kDistBase[static_cast<std::size_t>(di)]), kDistExtra[static_cast<std::size_t>(di)]);
}

void DeflateStored(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, in.size() - pos);
        const bool last = pos + n == in.size();
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE = 00, padded to the byte
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < in.size());
}

// Greedy LZ77 over a 32 KiB window with hash chains on 3-byte prefixes, one fixed-code block.
void DeflateFixed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    constexpr int kHashBits = 15;
    constexpr std::size_t kWindow = 32768;
    constexpr int kMaxChain = 48;
    constexpr std::size_t kMaxMatch = 258;
    std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
    std::vector<std::int32_t> prev(in.size(), -1);
    auto hash = [&](std::size_t i) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](std::size_t i) {
        if (i + 2 >= in.size()) return;
        const auto h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<std::int32_t>(i);
    };

    BitWriter w(out);
    w.Bits(1, 1);  // BFINAL
    w.Bits(1, 2);  // BTYPE = 01, fixed codes
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t best_len = 0, best_dist = 0;
        if (i + 2 < in.size()) {
            const std::size_t limit = std::min(kMaxMatch, in.size() - i);
            std::int32_t cand = head[hash(i)];
            for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain, cand = prev[static_cast<std::size_t>(cand)]) {
                const std::size_t c = static_cast<std::size_t>(cand);
                if (i - c > kWindow) break;
                if (in[c + best_len] != in[i + best_len]) continue;
                std::size_t len = 0;
                while (len < limit && in[c + len] == in[i + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_dist = i - c;
                    if (len == limit) break;
                }
            }
        }
        if (best_len >= 3) {
            FixedMatch(w, static_cast<int>(best_len), static_cast<int>(best_dist));
            for (std::size_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            FixedLiteral(w, in[i]);
            insert(i);
            ++i;
        }
    }
    FixedLiteral(w, 256);
    w.Flush();
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(std::span(out).subspan(start)));
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Filters one row (bpp bytes a pixel) with filter type `type` into dst.
void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* up, std::size_t n, int bpp, std::uint8_t* dst) {
    for (std::size_t x = 0; x < n; ++x) {
        const int a = x >= static_cast<std::size_t>(bpp) ? row[x - static_cast<std::size_t>(bpp)] : 0;
        const int b = up ? up[x] : 0;
        const int c = (up && x >= static_cast<std::size_t>(bpp)) ? up[x - static_cast<std::size_t>(bpp)] : 0;
        int predicted = 0;
        switch (type) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: break;
        }
        dst[x] = static_cast<std::uint8_t>(row[x] - predicted);
    }
}

// ---- reading ----------------------------------------------------------------------------------

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Bits(int count, std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= in_.size()) return false;
            v |= static_cast<std::uint32_t>((in_[pos_] >> bit_) & 1u) << i;
            if (++bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
        }
        return true;
    }
    void AlignToByte() {
        if (bit_ != 0) {
            bit_ = 0;
            ++pos_;
        }
    }
    std::size_t BytePos() const { return pos_; }
    void SkipBytes(std::size_t n) { pos_ += n; }
    std::span<const std::uint8_t> data() const { return in_; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    int bit_ = 0;
};

// Canonical Huffman decoding table: symbols sorted by code length (as in zlib's "puff").
struct Huffman {
    std::array<std::uint16_t, 16> count{};
    std::vector<std::uint16_t> symbol;

    bool Build(std::span<const std::uint8_t> lengths) {
        count.fill(0);
        for (auto l : lengths) ++count[l];
        count[0] = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = (left << 1) - count[static_cast<std::size_t>(len)];
            if (left < 0) return false;  // over-subscribed
        }
        std::array<std::uint16_t, 16> offs{};
        for (std::size_t len = 1; len < 15; ++len) offs[len + 1] = static_cast<std::uint16_t>(offs[len] + count[len]);
        symbol.assign(lengths.size(), 0);
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0) symbol[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
        return true;
    }

    int Decode(BitReader& r) const {
        int code = 0, first = 0, index = 0;
        for (std::size_t len = 1; len < 16; ++len) {
            std::uint32_t bit;
            if (!r.Bits(1, bit)) return -1;
            code |= static_cast<int>(bit);
            const int n = count[len];
            if (code - n < first) return symbol[static_cast<std::size_t>(index + (code - first))];
            index += n;
            first += n;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }
};

bool InflateCodes(BitReader& r, const Huffman& lit, const Huffman& dist, std::vector<std::uint8_t>& out) {
    for (;;) {
        const int sym = lit.Decode(r);
        if (sym < 0) return false;
        if (sym < 256) {
            out.push_back(static_cast<std::uint8_t>(sym));
            continue;
        }
        if (sym == 256) return true;
        const int li = sym - 257;
        if (li >= 29) return false;
        std::uint32_t extra;
        if (!r.Bits(kLengthExtra[static_cast<std::size_t>(li)], extra)) return false;
        const std::size_t length = kLengthBase[static_cast<std::size_t>(li)] + extra;
        const int di = dist.Decode(r);
        if (di < 0 || di >= 30) return false;
        if (!r.Bits(kDistExtra[static_cast<std::size_t>(di)], extra)) return false;
        const std::size_t distance = kDistBase[static_cast<std::size_t>(di)] + extra;
        if (distance > out.size()) return false;
        const std::size_t from = out.size() - distance;
        for (std::size_t k = 0; k < length; ++k) out.push_back(out[from + k]);
    }
}

bool Inflate(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t& consumed, std::string& why) {
    BitReader r(in);
    std::uint32_t final_block = 0;
    do {
        std::uint32_t type;
        if (!r.Bits(1, final_block) || !r.Bits(2, type)) return why = "truncated block header", false;
        if (type == 0) {
            r.AlignToByte();
            const std::size_t p = r.BytePos();
            if (p + 4 > in.size()) return why = "truncated stored block", false;
            const std::uint16_t len = static_cast<std::uint16_t>(in[p] | (in[p + 1] << 8));
            const std::uint16_t nlen = static_cast<std::uint16_t>(in[p + 2] | (in[p + 3] << 8));
            if (static_cast<std::uint16_t>(~nlen) != len) return why = "stored block length check failed", false;
            if (p + 4 + len > in.size()) return why = "truncated stored block", false;
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(p + 4), in.begin() + static_cast<std::ptrdiff_t>(p + 4 + len));
            r.SkipBytes(4 + len);
        } else if (type == 1) {
            static const auto fixed = [] {
                std::array<std::uint8_t, 288> l{};
                for (std::size_t s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
                std::array<std::uint8_t, 30> d{};
                d.fill(5);
                std::pair<Huffman, Huffman> h;
                h.first.Build(l);
                h.second.Build(d);
                return h;
            }();
            if (!InflateCodes(r, fixed.first, fixed.second, out)) return why = "bad fixed-code block", false;
        } else if (type == 2) {
            std::uint32_t hlit, hdist, hclen;
            if (!r.Bits(5, hlit) || !r.Bits(5, hdist) || !r.Bits(4, hclen)) return why = "truncated dynamic header", false;
            hlit += 257;
            hdist += 1;
            hclen += 4;
            static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::array<std::uint8_t, 19> cl{};
            for (std::uint32_t k = 0; k < hclen; ++k) {
                std::uint32_t v;
                if (!r.Bits(3, v)) return why = "truncated dynamic header", false;
                cl[kOrder[k]] = static_cast<std::uint8_t>(v);
            }
            Huffman clh;
            if (!clh.Build(cl)) return why = "bad code-length code", false;
            std::vector<std::uint8_t> lengths;
            while (lengths.size() < hlit + hdist) {
                const int sym = clh.Decode(r);
                if (sym < 0) return why = "bad code lengths", false;
                std::uint32_t rep = 0;
                std::uint8_t value = 0;
                if (sym < 16) {
                    lengths.push_back(static_cast<std::uint8_t>(sym));
                    continue;
                }
                if (sym == 16) {
                    if (lengths.empty() || !r.Bits(2, rep)) return why = "bad repeat", false;
                    value = lengths.back();
                    rep += 3;
                } else if (sym == 17) {
                    if (!r.Bits(3, rep)) return why = "bad repeat", false;
                    rep += 3;
                } else {
                    if (!r.Bits(7, rep)) return why = "bad repeat", false;
                    rep += 11;
                }
                if (lengths.size() + rep > hlit + hdist) return why = "too many code lengths", false;
                lengths.insert(lengths.end(), rep, value);
            }
            Huffman lit, dist;
            if (!lit.Build(std::span(lengths).first(hlit)) || !dist.Build(std::span(lengths).subspan(hlit)))
                return why = "bad dynamic codes", false;
            if (!InflateCodes(r, lit, dist, out)) return why = "bad dynamic-code block", false;
        } else {
            return why = "reserved block type", false;
        }
    } while (!final_block);
    r.AlignToByte();
    consumed = r.BytePos();
    return true;
}

std::uint32_t Get32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    const auto& t = CrcTable();
    crc = ~crc;
    for (auto b : bytes) crc = t[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(5552, bytes.size() - i);  // no overflow before the modulo
        for (std::size_t k = 0; k < n; ++k) {
            a += bytes[i + k];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        i += n;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> bytes, Deflate mode) {
    std::vector<std::uint8_t> out;
    out.reserve(mode == Deflate::Stored ? bytes.size() + bytes.size() / 65535 * 5 + 16 : bytes.size() / 2 + 64);
    out.push_back(0x78);                                  // deflate, 32 KiB window
    out.push_back(mode == Deflate::Stored ? 0x01 : 0x5E);  // level hint; header divisible by 31
    if (mode == Deflate::Stored) DeflateStored(bytes, out);
    else DeflateFixed(bytes, out);
    Put32(out, Adler32(bytes));
    return out;
}

bool ZlibDecompress(std::span<const std::uint8_t> stream, std::vector<std::uint8_t>& out, std::string* error) {
    if (stream.size() < 6) return Fail(error, "zlib stream too short");
    if ((stream[0] & 0x0F) != 8 || ((stream[0] << 8) | stream[1]) % 31 != 0) return Fail(error, "bad zlib header");
    if (stream[1] & 0x20) return Fail(error, "preset dictionaries are not supported");
    std::size_t consumed = 0;
    std::string why;
    out.clear();
    if (!Inflate(stream.subspan(2), out, consumed, why)) return Fail(error, why);
    if (2 + consumed + 4 > stream.size()) return Fail(error, "missing Adler-32");
    if (Get32(stream.data() + 2 + consumed) != Adler32(out)) return Fail(error, "Adler-32 mismatch");
    return true;
}

std::vector<std::uint8_t> EncodePng(const Image& image, Deflate mode) {
    const std::size_t w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
    const std::size_t stride = w * 4;
    std::vector<std::uint8_t> raw((stride + 1) * h);
    std::vector<std::uint8_t> trial(stride);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = image.rgba.data() + y * stride;
        const std::uint8_t* up = y > 0 ? image.rgba.data() + (y - 1) * stride : nullptr;
        std::uint8_t* dst = raw.data() + y * (stride + 1);
        if (mode == Deflate::Stored) {  // unfiltered, so the rows can be read straight out of the file
            dst[0] = 0;
            std::memcpy(dst + 1, row, stride);
            continue;
        }
        std::uint64_t best_cost = ~std::uint64_t{0};
        for (int type = 0; type < 5; ++type) {
            FilterRow(type, row, up, stride, 4, trial.data());
            std::uint64_t cost = 0;
            for (auto v : trial) cost += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(v))));
            if (cost < best_cost) {
                best_cost = cost;
                dst[0] = static_cast<std::uint8_t>(type);
                std::memcpy(dst + 1, trial.data(), stride);
            }
        }
    }

    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> ihdr;
    Put32(ihdr, static_cast<std::uint32_t>(w));
    Put32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, standard filters, no interlace
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", ZlibCompress(raw, mode));
    PutChunk(out, "IEND", {});
    return out;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    if (image.empty() || image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return Fail(error, "image is empty or its pixel buffer has the wrong size");
    const auto bytes = EncodePng(image);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return Fail(error, "cannot open " + path + " for writing");
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return Fail(error, "cannot write " + path);
    return true;
}

bool DecodePng(std::span<const std::uint8_t> file, Image& out, std::string* error) {
    if (file.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) return Fail(error, "not a PNG file");
    std::size_t pos = 8;
    std::uint32_t w = 0, h = 0;
    int channels = 0;
    std::vector<std::uint8_t> idat;
    bool seen_end = false;
    while (pos + 12 <= file.size() && !seen_end) {
        const std::uint32_t len = Get32(file.data() + pos);
        if (pos + 12 + len > file.size()) return Fail(error, "truncated chunk");
        const auto typed = file.subspan(pos + 4, 4 + len);
        const std::string type(reinterpret_cast<const char*>(file.data() + pos + 4), 4);
        if (Crc32(typed) != Get32(file.data() + pos + 8 + len)) return Fail(error, "CRC mismatch in chunk " + type);
        const std::uint8_t* data = file.data() + pos + 8;
        if (type == "IHDR") {
            if (len != 13) return Fail(error, "bad IHDR");
            w = Get32(data);
            h = Get32(data + 4);
            const int depth = data[8], colour = data[9], interlace = data[12];
            if (depth != 8 || interlace != 0) return Fail(error, "only 8-bit non-interlaced PNGs are supported");
            switch (colour) {
                case 0: channels = 1; break;
                case 2: channels = 3; break;
                case 4: channels = 2; break;
                case 6: channels = 4; break;
                default: return Fail(error, "unsupported PNG colour type");
            }
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            seen_end = true;
        }
        pos += 12 + len;
    }
    if (channels == 0 || w == 0 || h == 0) return Fail(error, "missing IHDR");
    if (!seen_end) return Fail(error, "missing IEND");
    std::vector<std::uint8_t> raw;
    std::string why;
    if (!ZlibDecompress(idat, raw, &why)) return Fail(error, "IDAT: " + why);
    const std::size_t stride = std::size_t{w} * static_cast<std::size_t>(channels);
    if (raw.size() != (stride + 1) * h) return Fail(error, "IDAT holds the wrong number of bytes");

    std::vector<std::uint8_t> cur(stride), prev(stride, 0);
    out = Image(static_cast<int>(w), static_cast<int>(h));
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = raw.data() + y * (stride + 1);
        const int type = src[0];
        if (type > 4) return Fail(error, "bad filter type");
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= static_cast<std::size_t>(channels) ? cur[x - static_cast<std::size_t>(channels)] : 0;
            const int b = prev[x];
            const int c = x >= static_cast<std::size_t>(channels) ? prev[x - static_cast<std::size_t>(channels)] : 0;
            int p = 0;
            switch (type) {
                case 1: p = a; break;
                case 2: p = b; break;
                case 3: p = (a + b) / 2; break;
                case 4: p = Paeth(a, b, c); break;
                default: break;
            }
            cur[x] = static_cast<std::uint8_t>(src[1 + x] + p);
        }
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* s = cur.data() + x * static_cast<std::size_t>(channels);
            Rgba8 px;
            switch (channels) {
                case 1: px = {s[0], s[0], s[0], 255}; break;
                case 2: px = {s[0], s[0], s[0], s[1]}; break;
                case 3: px = {s[0], s[1], s[2], 255}; break;
                default: px = {s[0], s[1], s[2], s[3]}; break;
            }
            out.Set(static_cast<int>(x), static_cast<int>(y), px);
        }
        std::swap(cur, prev);
    }
    return true;
}

bool ReadPng(const std::string& path, Image& out, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return Fail(error, "cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return DecodePng(bytes, out, error);
}

}  // namespace engine::render
