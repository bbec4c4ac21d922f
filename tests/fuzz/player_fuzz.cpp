// Any bytes as the bank of a preview player: the engine plays its first song tick by tick on an
// SN76489 and on an AY-3-8910, in both back-reference forms, reading only the 65,536-byte buffer.
#include "fuzz_support.h"
#include "player_engine.h"

#include <algorithm>
#include <memory>

namespace {

struct sink_chip {
    long long writes = 0;
};

void sn_write(void *ctx, uint8_t)
{
    ++static_cast<sink_chip *>(ctx)->writes;
}

void ay_commit(void *ctx, const uint8_t *)
{
    ++static_cast<sink_chip *>(ctx)->writes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static auto bank = std::make_unique<sbf_buffer>();
    bank->fill(0);
    std::copy(data, data + std::min<size_t>(size, SBF_BANK_MAX), bank->begin());
    for (player_chip_kind kind : {PLAYER_SN, PLAYER_AY}) {
        for (sbf_ref_form form : {SBF_REF_ABSOLUTE, SBF_REF_RELATIVE}) {
            sink_chip chip;
            player p;
            p.bank = bank.get();
            p.form = form;
            p.chip.kind = kind;
            p.chip.ctx = &chip;
            p.chip.sn_write = sn_write;
            p.chip.ay_commit = ay_commit;
            player_start_song(p);
            // A thousand ticks are some seventeen seconds of song: enough to reach every command kind.
            for (long long tick = 0; p.playing && tick < 1000; ++tick)
                player_tick(p);
            player_silence(p);
        }
    }
    return 0;
}
