#include "sound_list.h"

#include "sn_map.h"

#include "common/chan/psg_file.h"

#include <cerrno>

namespace {

// Silences all four channels and ends the list.
constexpr uint8_t end_block[] = {0x04, 0x9F, 0xBF, 0xDF, 0xFF, 0x00};

constexpr uint8_t TONE_PERIOD_CMD = 0x80;
constexpr uint8_t TONE_ATTENUATION_CMD = 0x90;
constexpr uint8_t NOISE_CONTROL_CMD = 0xE0;
constexpr uint8_t NOISE_ATTENUATION_CMD = 0xF0;

// No tone word equals this, so the first sounding row always writes its period.
constexpr int32_t NO_TONE = -1;

struct role_state {
    int32_t attenuation = SN_ATTENUATION_SILENT;
    int32_t tone = NO_TONE;
};

struct row_changes {
    bool attenuation[4] = {};
    bool tone[4] = {};
};

uint8_t attenuation_cmd(size_t role, int32_t attenuation)
{
    const int a = attenuation & 0x0F;
    return static_cast<uint8_t>(role == 3 ? NOISE_ATTENUATION_CMD | a : TONE_ATTENUATION_CMD | (role << 5) | a);
}

class list_writer {
public:
    list_writer(const sound_list_roles &roles, bool verbose, const sound_list_loop &loop)
        : roles_(roles), verbose_(verbose), loop_(loop)
    {
    }

    // The end block silences every channel for one tick, so it also stands for a last row in which
    // every role is silent: the list then lasts exactly as many ticks as the song has rows.
    bool left_to_end_block(size_t r) const
    {
        for (const channel_rows *c : roles_)
            if (c && c->volume[r] != SN_ATTENUATION_SILENT)
                return false;
        return true;
    }

    // `last` is true for the song's last row, when the end block stands for it.
    void row(size_t r, bool last)
    {
        if (verbose_) {
            for (const channel_rows *c : roles_)
                if (c)
                    std::printf("%02X %03X ", c->volume[r], c->tone[r]);
            std::printf(" -> ");
        }
        if (static_cast<int>(r) == loop_.row) {
            loop_block(r);
            if (verbose_)
                std::printf("\n");
            return;
        }
        const row_changes ch = changes(r);
        int count = 0;
        for (size_t k = 0; k < 4; ++k)
            count += ch.attenuation[k] + (ch.tone[k] ? (k == 3 ? 1 : 2) : 0);
        if (!last) {
            if (count > 0)
                block(r, ch, count);
            else if (duration_ > 0)
                hold();
            else
                ++lead_in_;
        }
        if (verbose_)
            std::printf("\n");
    }

    std::vector<uint8_t> finish()
    {
        if (duration_ > 0)
            out_.push_back(static_cast<uint8_t>(duration_));
        if (loop_.row >= 0) {
            const long address = loop_.base + static_cast<long>(loop_offset_);
            out_.insert(out_.end(), {0, static_cast<uint8_t>((address >> 8) & 0xFF), static_cast<uint8_t>(address & 0xFF)});
        } else {
            out_.insert(out_.end(), std::begin(end_block), std::end(end_block));
        }
        return std::move(out_);
    }

private:
    // What row r changes against the values written last, for each role that has a slot.
    row_changes changes(size_t r) const
    {
        row_changes ch;
        for (size_t k = 0; k < 4; ++k) {
            const channel_rows *c = roles_[k];
            if (!c)
                continue;
            const int32_t a = c->volume[r];
            const int32_t w = c->tone[r];
            ch.attenuation[k] = a != last_[k].attenuation;
            if (k < 3)
                ch.tone[k] = w > 7 && a != SN_ATTENUATION_SILENT && w != last_[k].tone;
            else
                ch.tone[k] = a != SN_ATTENUATION_SILENT && w != last_[k].tone;
        }

        // A noise that follows tone 3 needs tone 3's period on the chip even while tone 3 is silent.
        if (tone3_paces_noise(r) && roles_[2]->tone[r] != last_[2].tone)
            ch.tone[2] = true;
        return ch;
    }

    // Row r's noise sounds at tone 3's rate, and tone 3 has a slot.
    bool tone3_paces_noise(size_t r) const
    {
        const channel_rows *n = roles_[3];
        return roles_[2] && n && n->volume[r] != SN_ATTENUATION_SILENT && (n->tone[r] & PSG_SN_RATE_MASK) == PSG_SN_RATE_TONE3;
    }

    // A byte that changes nothing: the last attenuation of the first role again.
    uint8_t same_byte() const
    {
        size_t k = 0;
        while (!roles_[k])
            ++k;
        return attenuation_cmd(k, last_[k].attenuation);
    }

    // Opens a block of one byte that changes nothing, for rows that hold what is on the chip.
    void open_unchanged()
    {
        const uint8_t same = same_byte();
        block_at_ = out_.size();
        out_.insert(out_.end(), {1, same});
        duration_ = 1;
        if (verbose_)
            std::printf("01 %02X ", same);
    }

    // A row without change: the open block lasts one more row. A block that has reached the longest
    // duration is closed and another opened, since its duration byte cannot count further.
    void hold()
    {
        if (duration_ < SOUND_LIST_MAX_DURATION) {
            ++duration_;
            return;
        }
        out_.push_back(static_cast<uint8_t>(duration_));
        open_unchanged();
    }

    // The silent rows before the first sound keep their time: blocks that change nothing, as many
    // as their duration bytes need.
    void write_lead_in()
    {
        if (lead_in_ == 0)
            return;
        open_unchanged();
        for (int r = 1; r < lead_in_; ++r)
            hold();
        lead_in_ = 0;
    }

    void put(uint8_t b)
    {
        out_.push_back(b);
        if (verbose_)
            std::printf("%02X ", b);
    }

    void blank(const char *gap) const
    {
        if (verbose_)
            std::printf("%s", gap);
    }

    void block(size_t r, const row_changes &ch, int count)
    {
        write_lead_in();
        if (duration_ > 0)
            out_.push_back(static_cast<uint8_t>(duration_));
        duration_ = 1;
        block_at_ = out_.size();
        put(static_cast<uint8_t>(count));
        for (size_t k = 0; k < 4; ++k) {
            const channel_rows *c = roles_[k];
            if (!c)
                continue;
            const int32_t a = c->volume[r];
            const int32_t w = c->tone[r];
            if (ch.attenuation[k]) {
                put(attenuation_cmd(k, a));
                last_[k].attenuation = a;
            } else {
                blank("   ");
            }
            if (k < 3) {
                if (ch.tone[k]) {
                    put(static_cast<uint8_t>(TONE_PERIOD_CMD | (k << 5) | (w & 0x0F)));
                    put(static_cast<uint8_t>((w >> 4) & 0xFF));
                    last_[k].tone = w;
                } else {
                    blank("      ");
                }
            } else if (ch.tone[k]) {
                // Only the noise code is remembered: a triggered noise is written again on every
                // row that carries the trigger.
                put(static_cast<uint8_t>(NOISE_CONTROL_CMD | (w & 0x0F)));
                last_[k].tone = w & 0x0F;
            } else {
                blank("   ");
            }
        }
    }

    // The block where the loop starts sets everything the writer remembers, so that the rows after
    // it are written against the same chip state whether it is reached from the row before or from
    // the end of the song: every attenuation, and every period and noise control written before or
    // sounding now. It starts at an even address, where the console's sound routine can start a
    // list: when it would not, the block before it grows by a byte that changes nothing.
    void loop_block(size_t r)
    {
        write_lead_in();
        if (duration_ > 0) {
            if ((loop_.base + static_cast<long>(out_.size()) + 1) % 2 != 0)
                pad_open_block();
            out_.push_back(static_cast<uint8_t>(duration_));
        }
        duration_ = 1;
        loop_offset_ = out_.size();
        block_at_ = out_.size();
        out_.push_back(0);
        for (size_t k = 0; k < 4; ++k) {
            const channel_rows *c = roles_[k];
            if (!c)
                continue;
            const int32_t a = c->volume[r];
            const int32_t w = c->tone[r];
            put(attenuation_cmd(k, a));
            last_[k].attenuation = a;
            const bool sounds = a != SN_ATTENUATION_SILENT && (k == 3 || w > 7);
            const int32_t value = sounds || (k == 2 && tone3_paces_noise(r)) ? w : last_[k].tone;
            if (value == NO_TONE)
                continue;
            if (k < 3) {
                put(static_cast<uint8_t>(TONE_PERIOD_CMD | (k << 5) | (value & 0x0F)));
                put(static_cast<uint8_t>((value >> 4) & 0xFF));
                last_[k].tone = value;
            } else {
                put(static_cast<uint8_t>(NOISE_CONTROL_CMD | (value & 0x0F)));
                last_[k].tone = value & 0x0F;
            }
        }
        out_[block_at_] = static_cast<uint8_t>(out_.size() - block_at_ - 1);
    }

    // One more byte that changes nothing in the open block: its last byte's attenuation again. A
    // block that already holds the most this writer puts in one gives up its last row to a block of
    // that byte alone instead, when it has a row to spare.
    void pad_open_block()
    {
        const uint8_t same = same_byte();
        if (out_[block_at_] >= 11 && duration_ > 1) {
            out_.push_back(static_cast<uint8_t>(duration_ - 1));
            block_at_ = out_.size();
            out_.insert(out_.end(), {1, same});
            duration_ = 1;
            return;
        }
        out_.push_back(same);
        ++out_[block_at_];
    }

    const sound_list_roles &roles_;
    bool verbose_;
    sound_list_loop loop_;
    size_t block_at_ = 0;     // where the open block's count byte is
    size_t loop_offset_ = 0;  // where the loop block starts
    role_state last_[4];
    int duration_ = 0;  // rows of the open block; 0 before the first block
    int lead_in_ = 0;   // silent rows before the first block
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> sound_list_bytes(const sound_list_roles &roles, int rows, bool verbose, sound_list_loop loop)
{
    const bool any_role = roles[0] || roles[1] || roles[2] || roles[3];
    if (loop.row >= rows || !any_role)
        loop.row = -1;
    list_writer w(roles, verbose, loop);
    const size_t n = static_cast<size_t>(rows > 0 ? rows : 0);
    // A looping list has no end block to stand for its last row.
    for (size_t r = 0; r < n; ++r)
        w.row(r, loop.row < 0 && r + 1 == n && w.left_to_end_block(r));
    return w.finish();
}

int sound_list_write(std::FILE *f, const std::vector<uint8_t> &bytes)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) < bytes.size() || std::fflush(f) != 0)
        return errno ? errno : EIO;
    return 0;
}

sound_list_block sound_list_read_block(const uint8_t *data, size_t size, size_t offset)
{
    sound_list_block b;
    b.offset = offset;
    b.count = data[offset];
    size_t p = offset + 1;
    if (b.count == 0) {
        const int hi = p < size ? data[p] : 0;
        const int lo = p + 1 < size ? data[p + 1] : 0;
        b.link = (hi << 8) | lo;
        b.cut = p + 2 > size;
        b.next = p + 2;
        return b;
    }
    const size_t end = p + static_cast<size_t>(b.count);
    for (; p < end; ++p)
        b.bytes.push_back(p < size ? data[p] : 0);
    b.cut = end >= size;
    b.duration = end < size ? data[end] : 0;
    b.next = end + 1;
    return b;
}

bool sound_list_parse_address(const char *text, long *address)
{
    const char *digits = nullptr;
    if (text[0] == '>')
        digits = text + 1;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        digits = text + 2;
    else
        return false;
    long value = 0;
    int n = 0;
    for (; digits[n]; ++n) {
        const char c = digits[n];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0 || n == 4)
            return false;
        value = value * 16 + d;
    }
    if (n == 0)
        return false;
    *address = value;
    return true;
}
