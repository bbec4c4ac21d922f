// Show that the audio output sizes its ring and chunks from the sample rate, starts its write
// position at the device's, keeps the target lead by whole chunks, recovers from underruns,
// lowers its leads while the play position stays behind, renders a chunk that wraps in two
// regions in order, reports each set-up failure with its message and then leaves the missing
// ring alone, and lets the queued sound play out before it releases the device.
#include "audio_output.h"
#include "audio_sim.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Renders a rising count of samples, so that the order of what was written can be read back.
struct counter {
    int next = 0;
    int bytes = 0;
    static void render(void *ctx, uint8_t *region, int n)
    {
        auto &c = *static_cast<counter *>(ctx);
        for (int i = 0; i < n; i += 2, ++c.next)
            region[i] = static_cast<uint8_t>(c.next), region[i + 1] = static_cast<uint8_t>(c.next >> 8);
        c.bytes += n;
    }
};

struct rig {
    audio_sim sim;
    counter count;
    audio_output out;
    std::string printed;
    audio_open_result opened = AUDIO_NO_DEVICE;

    void open()
    {
        out.render = counter::render;
        out.render_ctx = &count;
        testing::internal::CaptureStdout();
        opened = audio_open(out, audio_sim_device(sim));
        printed = testing::internal::GetCapturedStdout();
    }
    // Puts the play position `lead_bytes` behind the write position.
    void play_behind(int lead_bytes)
    {
        sim.play = (out.write - lead_bytes + out.size) % out.size;
    }
};

TEST(audio_output, ring_and_chunk_sizes)
{
    EXPECT_EQ(audio_buffer_size(22050), 44160);
    EXPECT_EQ(audio_buffer_size(22080), 44160);
    EXPECT_EQ(audio_buffer_size(44100), 88200);

    rig r;
    r.open();
    EXPECT_EQ(r.opened, AUDIO_OPEN_OK);
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(r.sim.rate, 22050);
    EXPECT_EQ(r.out.chunk, 736);
    EXPECT_TRUE(r.sim.playing);
    for (uint8_t b : r.sim.ring)
        ASSERT_EQ(b, 0);
}

TEST(audio_output, first_refill_starts_at_the_write_position)
{
    rig r;
    r.sim.play = 1000;
    r.sim.write_ahead = 300;  // less than a chunk: the lead is 0
    r.open();
    audio_refill(r.out);
    EXPECT_EQ(r.out.target_lead, 5);
    EXPECT_EQ(r.sim.chunk_locks, 5);
    EXPECT_EQ(r.count.bytes, 5 * 736);
    EXPECT_EQ(r.out.write, 1300 + 5 * 736);

    // Steady state: the play position moved one chunk on, one chunk is rendered.
    r.sim.play += 736;
    audio_refill(r.out);
    EXPECT_EQ(r.count.bytes, 6 * 736);
}

TEST(audio_output, underruns_raise_the_minimum_lead_up_to_10)
{
    rig r;
    r.open();
    audio_refill(r.out);
    for (int i = 0; i < 8; ++i) {
        // The play position has run past the write position.
        r.sim.play = (r.out.write + 100) % r.out.size;
        int before = r.count.bytes;
        audio_refill(r.out);
        int want_min = std::min(5 + i, 10);
        EXPECT_EQ(r.out.min_lead, want_min) << i;
        EXPECT_GE(r.out.target_lead, want_min) << i;
        EXPECT_EQ(r.count.bytes - before, r.out.target_lead * 736) << i;
        EXPECT_EQ(r.out.write, (r.sim.play + r.out.target_lead * 736) % r.out.size) << i;
    }
}

TEST(audio_output, leads_fall_while_the_play_position_stays_behind)
{
    rig r;
    r.open();
    audio_refill(r.out);
    r.out.target_lead = 8;
    std::vector<std::pair<int, int>> seen;  // (target, minimum) after each refill
    for (int i = 0; i < 10; ++i) {
        r.play_behind((r.out.target_lead + 2) * 736);
        audio_refill(r.out);
        seen.emplace_back(r.out.target_lead, r.out.min_lead);
    }
    std::vector<std::pair<int, int>> want = {{7, 4}, {6, 4}, {5, 4}, {4, 4}, {4, 3},
                                             {3, 3}, {3, 2}, {2, 2}, {2, 2}, {2, 2}};
    EXPECT_EQ(seen, want);
}

TEST(audio_output, chunk_across_the_end_is_two_regions_in_order)
{
    rig r;
    r.open();
    r.sim.play = 44160 - 400;
    r.sim.write_ahead = 100;  // the first chunk starts 300 bytes before the end
    audio_refill(r.out);
    EXPECT_EQ(r.sim.split_locks, 1);

    // The samples run on without a gap across the end of the ring.
    auto sample = [&](int at) { return r.sim.ring[at] | (r.sim.ring[at + 1] << 8); };
    EXPECT_EQ(sample(44160 - 300), 0);
    EXPECT_EQ(sample(44160 - 2), 149);
    EXPECT_EQ(sample(0), 150);
    EXPECT_EQ(sample(734 - 300), 367);
}

TEST(audio_output, failed_locks_stop_the_refill)
{
    rig r;
    r.open();
    r.sim.fail_lock = true;
    audio_refill(r.out);
    EXPECT_EQ(r.sim.chunk_locks, 1);
    EXPECT_EQ(r.count.bytes, 0);
    r.sim.fail_lock = false;
    audio_refill(r.out);
    EXPECT_EQ(r.count.bytes, r.out.target_lead * 736);
}

TEST(audio_output, set_up_failures)
{
    struct row {
        const char *name;
        bool audio_sim::*fail;
        const char *printed;
        audio_open_result result;
        bool ring;
    } rows[] = {
        {"device", &audio_sim::fail_open, "Failed DirectSoundCreate, code 0xFFFFFFFF\n", AUDIO_NO_DEVICE, false},
        {"sharing", &audio_sim::fail_sharing, "Failed SetCooperativeLevel, code 0xFFFFFFFE\n", AUDIO_NO_SHARING, false},
        {"buffer", &audio_sim::fail_create, "Failed to create sound buffer", AUDIO_NO_BUFFER, false},
        {"play", &audio_sim::fail_play, "Voice DID NOT START", AUDIO_OPEN_OK, true},
        {"split", &audio_sim::split_entire, "Failed to lock entire tone buffer!\n", AUDIO_OPEN_OK, true},
    };
    for (const row &c : rows) {
        rig r;
        r.sim.*c.fail = true;
        r.open();
        EXPECT_EQ(r.printed, c.printed) << c.name;
        EXPECT_EQ(r.opened, c.result) << c.name;
        EXPECT_EQ(r.out.has_buffer, c.ring) << c.name;
        EXPECT_EQ(r.sim.released, c.result == AUDIO_NO_SHARING) << c.name;

        // Without a ring a refill touches nothing; with one it goes on.
        audio_refill(r.out);
        EXPECT_EQ(r.sim.chunk_locks, c.ring ? 5 : 0) << c.name;
    }

    // Two regions from the whole-ring lock: only the first is cleared.
    rig r;
    r.sim.split_entire = true;
    r.open();
    EXPECT_EQ(r.sim.ring[0], 0);
    EXPECT_EQ(r.sim.ring[44159], 0xAA);
}

TEST(audio_output, a_new_ring_fades_the_old_one_out)
{
    rig r;
    r.open();
    audio_refill(r.out);
    r.sim.volume = -2500;
    r.sim.ring.assign(r.sim.ring.size(), 0x55);
    EXPECT_TRUE(audio_create_buffer(r.out));

    // One step down to silence (10 ms), 1 ms more, then a cleared ring at full volume, and the
    // write position starts again from the device's.
    EXPECT_EQ(r.sim.slept_ms, 11);
    EXPECT_EQ(r.sim.volume, AUDIO_VOLUME_FULL);
    EXPECT_EQ(r.sim.ring[100], 0);
    EXPECT_EQ(r.out.write, -1);
}

TEST(audio_output, play_out_waits_for_the_queued_sound)
{
    rig r;
    r.sim.write_ahead = 2 * 736;
    r.open();
    audio_refill(r.out);
    int end = r.out.write;
    int ahead = (end - r.sim.play + r.out.size) % r.out.size;
    audio_play_out(r.out);

    // It waited until the play position had passed what the device still held beyond the end,
    // and what followed the end in the ring was silence.
    int waited = ahead + 2 * 736;
    EXPECT_GE(r.sim.slept_ms * 44.1, waited);
    EXPECT_LE(r.sim.slept_ms * 44.1, waited + 5 * 44.1 + 2);
    for (int i = 0; i < 3 * 736; ++i)
        ASSERT_EQ(r.sim.ring[(end + i) % r.out.size], 0) << i;
    EXPECT_FALSE(r.sim.playing);
    EXPECT_TRUE(r.sim.released);

    // A device whose play position never moves is given up on after the time the sound needs
    // and a second more.
    rig stuck;
    stuck.open();
    audio_refill(stuck.out);
    stuck.sim.playing = false;
    audio_play_out(stuck.out);
    EXPECT_GE(stuck.sim.slept_ms, 1000);
    EXPECT_LE(stuck.sim.slept_ms, 1000 + 5 * 736 * 1000 / 44100 + 5);
    EXPECT_TRUE(stuck.sim.released);
}

}  // namespace
