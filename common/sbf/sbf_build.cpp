/*
 * Turns plain stream bytes into a complete bank held in one growing byte vector. The layout
 * function reserves the header, has a callback append each present stream while it notes the
 * offsets, then adds the tables and fills in the header. One caller passes a callback that
 * compresses greedily, the other one that copies the bytes as they are. During compression a hash
 * index of the written bytes lives on from stream to stream and is caught up after each command,
 * so that later searches find those bytes as copy sources.
 */
#include "sbf_build.h"

#include <algorithm>

// Bits above the tenth are dropped, so 0x400 gives the same entry as 0. Period 0x1AB becomes b0
// 0x0B and b1 0x1A.
sbf_tone_entry sbf_tone_entry_sn(int period)
{
    return sbf_tone_entry{static_cast<uint8_t>(period & 0x0F), static_cast<uint8_t>((period >> 4) & 0x3F)};
}

sbf_tone_entry sbf_tone_entry_ay(int period)
{
    return sbf_tone_entry{static_cast<uint8_t>(period & 0xFF), static_cast<uint8_t>((period >> 8) & 0x0F)};
}

// Each kind stores its count less the smallest it allows, for runs in whole patterns, so a length
// out of range would spill into the kind bits. Twelve bytes of a three-byte pattern give 0xA0 | 2,
// followed by just the three pattern bytes.
void sbf_put_command(std::vector<uint8_t> &bank, sbf_kind kind, int length, const uint8_t *bytes, int source,
                     sbf_ref_form form)
{
    const int n = length;
    switch (kind) {
    case SBF_INLINE:
        bank.push_back(static_cast<uint8_t>(n - 1));
        bank.insert(bank.end(), bytes, bytes + n);
        return;
    case SBF_RUN: bank.push_back(static_cast<uint8_t>(0x40 | (n - 3))); break;
    case SBF_RUN4: bank.push_back(static_cast<uint8_t>(0x60 | ((n - 8) / 4))); break;
    case SBF_RUN2: bank.push_back(static_cast<uint8_t>(0x80 | ((n - 4) / 2))); break;
    case SBF_RUN3: bank.push_back(static_cast<uint8_t>(0xA0 | ((n - 6) / 3))); break;
    default: {
        bank.push_back(static_cast<uint8_t>(0xC0 | (n - 4)));
        // The command byte is already in the bank, so its size is the position of the field
        // itself, the same one backref_choice tests for reach.
        const int field = sbf_ref_field(source, static_cast<int>(bank.size()), form);
        bank.push_back(static_cast<uint8_t>(field >> 8));
        bank.push_back(static_cast<uint8_t>(field & 0xFF));
        return;
    }
    }
    bank.insert(bank.end(), bytes, bytes + sbf_run_pattern(kind));
}

// The marker has the shape of a shortest back-reference with a zero field. Position 0 lies in the
// header, where no copy may come from, so no absolute reference needs that value.
void sbf_put_end(std::vector<uint8_t> &bank)
{
    bank.insert(bank.end(), {0xC0, 0x00, 0x00});
}

// The last three bytes wait until more follow: with 10 bytes in the bank, positions 4 to 6 are
// indexed and the next call resumes at 7.
void sbf_bank_index::catch_up(const std::vector<uint8_t> &bank)
{
    prev.resize(bank.size(), -1);
    for (; indexed + SBF_BACKREF_MIN <= bank.size(); ++indexed) {
        const unsigned h = hash(&bank[indexed]);
        prev[indexed] = head[h];
        head[h] = static_cast<int>(indexed);
    }
}

void sbf_bank_index::withdraw(const std::vector<uint8_t> &bank, size_t size)
{
    // Going backwards, the position being removed is the head of its chain, and its prev entry is
    // the head it once replaced.
    while (indexed > std::max(size, SBF_HEADER_SIZE)) {
        --indexed;
        head[hash(&bank[indexed])] = prev[indexed];
    }
}

namespace {

// How far back along one hash chain a back-reference is looked for.
constexpr int CHAIN_STEPS = 256;

// The bank as it grows, with its index.
struct bank_writer {
    explicit bank_writer(std::vector<uint8_t> &bytes) : out(bytes) {}

    std::vector<uint8_t> &out;
    sbf_bank_index index;

    void catch_up() { index.catch_up(out); }
    int pos() const { return static_cast<int>(out.size()); }
};

// One candidate command at a data position: how much data it covers and what it costs.
struct choice {
    sbf_kind kind = SBF_INLINE;
    int length = 0;
    int cost = 0;
    int source = 0;

    int saving() const { return length - cost; }
};

// Compresses one stream's data into the bank, choosing at each position the command that
// saves most over storing the bytes inline; literals gather into inline commands of up to 64.
class stream_encoder {
public:
    stream_encoder(bank_writer &w, const sbf_build_options &o) : bank(w), options(o) {}

    void encode(const std::vector<uint8_t> &data)
    {
        size_t i = 0;

        // Past the largest bank the result is refused anyway: stop early.
        while (i < data.size() && bank.pos() <= SBF_BANK_MAX) {
            choice best = best_choice(data, i);
            if (best.saving() <= 0) {
                literals.push_back(data[i]);
                // Flushing at 64 keeps the pending literals within one command, which command_pos
                // counts on when it adds a single command byte.
                if (literals.size() == SBF_INLINE_MAX)
                    flush_literals();
                i++;
                continue;
            }
            // Pending literals must go out first: they come before this command in the data, and a
            // back-reference was chosen for the position after them.
            flush_literals();
            emit(best, data, i);
            i += static_cast<size_t>(best.length);
        }
        flush_literals();
        sbf_put_end(bank.out);
        bank.catch_up();
    }

private:
    bank_writer &bank;
    const sbf_build_options &options;
    std::vector<uint8_t> literals;

    bool allowed(sbf_kind kind) const { return (options.kinds & sbf_kind_bit(kind)) != 0; }

    // Position the next command byte will take once pending literals are written.
    int command_pos() const
    {
        // With 100 bytes in the bank and 5 literals pending, the inline takes 100 to 105 and the
        // next command starts at 106.
        return bank.pos() + (literals.empty() ? 0 : 1 + static_cast<int>(literals.size()));
    }

    choice best_choice(const std::vector<uint8_t> &data, size_t i) const
    {
        choice best;
        const sbf_kind runs[4] = {SBF_RUN, SBF_RUN2, SBF_RUN3, SBF_RUN4};
        for (sbf_kind kind : runs) {
            if (allowed(kind))
                consider(best, run_choice(kind, data, i));
        }
        if (allowed(SBF_BACKREF))
            consider(best, backref_choice(data, i));
        return best;
    }

    static void consider(choice &best, const choice &c)
    {
        // On equal saving the longer candidate wins; on a full tie the earlier one stays, so runs
        // are preferred to a back-reference.
        if (c.length > 0 && (c.saving() > best.saving() || (c.saving() == best.saving() && c.length > best.length)))
            best = c;
    }

    // Longest whole repetition of the k bytes at i, within the kind's count range.
    static choice run_choice(sbf_kind kind, const std::vector<uint8_t> &data, size_t i)
    {
        int k = sbf_run_pattern(kind);
        int most = k == 1 ? SBF_RUN1_MAX : 31 * k + 2 * k;
        int least = k == 1 ? 3 : 2 * k;
        int length = 0;
        // The first k bytes compare with themselves, so the minimum below has to turn away a
        // single pattern. With k 2, A B A B A B A matches for 7, is cut to 6 and costs 3, saving
        // 3.
        while (i + length < data.size() && length < most && data[i + length] == data[i + length % k])
            length++;
        length -= length % k;
        if (length < least)
            return choice{};
        return choice{kind, length, k + 1, 0};
    }

    // Longest copy of the data at i from bytes already in the bank that the field can reach.
    choice backref_choice(const std::vector<uint8_t> &data, size_t i) const
    {
        choice best;
        if (i + SBF_BACKREF_MIN > data.size())
            return best;
        int field_pos = command_pos() + 1;
        int want = static_cast<int>(std::min<size_t>(SBF_BACKREF_MAX, data.size() - i));
        int steps = 0;
        // The step limit bounds the search on long chains; positions out of reach count towards it
        // too.
        for (int j = bank.index.head[sbf_bank_index::hash(&data[i])]; j >= 0 && steps < CHAIN_STEPS;
             j = bank.index.prev[static_cast<size_t>(j)], steps++) {
            if (sbf_ref_field(j, field_pos, options.form) < 0) {
                // Chains run from the newest position back: a relative field only gets further away.
                if (options.form == SBF_REF_RELATIVE && j < field_pos)
                    break;
                continue;
            }
            // A copy may not read past what is written now, and literals still pending are not in
            // the bank yet. Comparing the bytes also weeds out hash collisions.
            int limit = std::min(want, bank.pos() - j);
            int length = 0;
            while (length < limit && bank.out[j + length] == data[i + length])
                length++;
            if (length >= SBF_BACKREF_MIN && length > best.length) {
                best = choice{SBF_BACKREF, length, 3, j};
                if (length == want)
                    break;
            }
        }
        return best;
    }

    void flush_literals()
    {
        if (literals.empty())
            return;
        sbf_put_command(bank.out, SBF_INLINE, static_cast<int>(literals.size()), literals.data(), 0, options.form);
        bank.catch_up();
        literals.clear();
    }

    void emit(const choice &c, const std::vector<uint8_t> &data, size_t i)
    {
        sbf_put_command(bank.out, c.kind, c.length, &data[i], c.source, options.form);
        bank.catch_up();
    }
};

}  // namespace

std::optional<std::vector<uint8_t>> sbf_lay_out_bank(const std::vector<sbf_song_streams> &songs,
                                                     const std::vector<sbf_tone_entry> &tones,
                                                     const sbf_stream_writer &write)
{
    if (tones.size() > static_cast<size_t>(SBF_TONES_MAX))
        return std::nullopt;
    std::vector<uint8_t> bank(SBF_HEADER_SIZE, 0);
    std::vector<std::array<int, SBF_STREAMS_PER_SONG>> offsets;
    for (const auto &song : songs) {
        std::array<int, SBF_STREAMS_PER_SONG> at{};
        for (int k = 0; k < SBF_STREAMS_PER_SONG; k++) {
            if (!song[k])
                continue;
            // No present stream gets offset 0, since the header comes first, so 0 can mean absent.
            at[k] = static_cast<int>(bank.size());
            if (at[k] > 0xFFFF)
                return std::nullopt;
            write(bank, *song[k]);
        }
        offsets.push_back(at);
    }
    size_t song_table = bank.size();
    size_t tone_table = song_table + SBF_SONG_RECORD_SIZE * songs.size();
    if (tone_table > 0xFFFF || tone_table + 2 * tones.size() > static_cast<size_t>(SBF_BANK_MAX))
        return std::nullopt;

    bank[0] = static_cast<uint8_t>(song_table >> 8);
    bank[1] = static_cast<uint8_t>(song_table & 0xFF);
    bank[2] = static_cast<uint8_t>(tone_table >> 8);
    bank[3] = static_cast<uint8_t>(tone_table & 0xFF);
    for (const auto &at : offsets) {
        for (int offset : at) {
            bank.push_back(static_cast<uint8_t>(offset >> 8));
            bank.push_back(static_cast<uint8_t>(offset & 0xFF));
        }
    }
    for (const auto &t : tones) {
        bank.push_back(t.b0);
        bank.push_back(t.b1);
    }
    return bank;
}

std::optional<std::vector<uint8_t>> sbf_build_bank(const std::vector<sbf_song_streams> &songs,
                                                   const std::vector<sbf_tone_entry> &tones,
                                                   const sbf_build_options &options)
{
    std::optional<bank_writer> w;
    bool too_big = false;
    auto bank = sbf_lay_out_bank(songs, tones, [&](std::vector<uint8_t> &out, const std::vector<uint8_t> &data) {
        // The bank is created inside sbf_lay_out_bank, so the writer can bind to it only on the
        // first call. Keeping it for later calls lets a stream copy from earlier ones.
        if (!w)
            w.emplace(out);
        if (too_big)
            return;
        stream_encoder(*w, options).encode(data);
        too_big = out.size() > static_cast<size_t>(SBF_BANK_MAX);
    });
    if (too_big)
        return std::nullopt;
    return bank;
}

std::optional<std::vector<uint8_t>> sbf_assemble_bank(const std::vector<sbf_song_streams> &stored,
                                                      const std::vector<sbf_tone_entry> &tones)
{
    // An empty vector adds no bytes here, so its stream gets the same offset as whatever is
    // written next.
    return sbf_lay_out_bank(stored, tones, [](std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    });
}
