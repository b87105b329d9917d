// Timer jitter: timeSetEvent at 1, 10 and 25 ms against a plain timerfd loop
// (CLOCK_MONOTONIC, absolute expiries), each for the same time; prints the
// mean, 99th percentile and largest lateness of the ticks and the ratio of
// the 99th percentiles (the target: ours within 1.5 times the timerfd's, or
// within 0.2 ms).
//
// Position accuracy: a wave output and a looping DirectSound buffer play on
// the null device while their positions are read every 5 ms against
// elapsed time x rate; prints the mean and largest error in samples and the
// ratio of the last position to elapsed time x rate. With KINOVIA_AUDIO=alsa
// and a sound card, the wave output is compared with a plain snd_pcm_writei
// and snd_pcm_delay writer on the same PCM instead, and the ratio is of the
// mean errors.
//
// Usage: bench_audio [seconds per timer run (10)] [seconds per position run (5)]

#include <alsa/asoundlib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm/DirectSound.h"
#include "platform/mm/MmTimer.h"
#include "platform/mm/Wave.h"
#include "platform/user/User.h"

namespace {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Lateness {
    double mean = 0, p99 = 0, max = 0;
    size_t skipped = 0;
};

// Lateness of ticks against the schedule start + n x period. A timer that
// wakes more than a period late runs the tick it missed once and skips the
// others (ours does; a timerfd reports the missed expiries): each call is
// the tick max(previous + 1, whole periods passed), for both timers alike.
Lateness Measure(const std::vector<double>& ticks, double start, double period) {
    std::vector<double> late;
    int64_t previous = 0;
    Lateness l;
    for (double t : ticks) {
        int64_t n = std::max<int64_t>(previous + 1, static_cast<int64_t>(std::floor((t - start) / period)));
        l.skipped += static_cast<size_t>(n - previous - 1);
        previous = n;
        late.push_back(std::max(0.0, t - (start + static_cast<double>(n) * period)) * 1000.0);
    }
    if (late.empty())
        return l;
    for (double v : late)
        l.mean += v;
    l.mean /= static_cast<double>(late.size());
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    l.p99 =
        sorted[std::min(sorted.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(sorted.size())))];
    l.max = sorted.back();
    return l;
}

struct TimerRun {
    std::vector<double> ticks;
    std::atomic<bool> full{false};
    size_t wanted = 0;
};

void CALLBACK OnTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* run = reinterpret_cast<TimerRun*>(user);
    if (run->ticks.size() < run->wanted)
        run->ticks.push_back(Now());
    else
        run->full = true;
}

Lateness OurTimer(UINT period, double seconds) {
    TimerRun run;
    run.wanted = static_cast<size_t>(seconds * 1000 / period);
    run.ticks.reserve(run.wanted);
    double start = Now();
    UINT id = timeSetEvent(period, period, &OnTick, reinterpret_cast<DWORD_PTR>(&run), TIME_PERIODIC);
    while (!run.full)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timeKillEvent(id);
    return Measure(run.ticks, start, period / 1000.0);
}

Lateness TimerFd(UINT period, double seconds) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double start = now.tv_sec + now.tv_nsec / 1e9;
    itimerspec spec{};
    long ns = static_cast<long>(period) * 1000000;
    spec.it_interval.tv_sec = ns / 1000000000;
    spec.it_interval.tv_nsec = ns % 1000000000;
    spec.it_value.tv_sec = now.tv_sec + (now.tv_nsec + ns) / 1000000000;
    spec.it_value.tv_nsec = (now.tv_nsec + ns) % 1000000000;
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    std::vector<double> ticks;
    size_t wanted = static_cast<size_t>(seconds * 1000 / period);
    std::thread loop([&] {
        while (ticks.size() < wanted) {
            uint64_t expiries = 0;
            if (read(fd, &expiries, sizeof expiries) != sizeof expiries)
                break;
            ticks.push_back(Now());
        }
    });
    loop.join();
    close(fd);
    return Measure(ticks, start, period / 1000.0);
}

struct PositionError {
    double mean = 0, max = 0, ratio = 0;
    size_t reads = 0;
};

// Reads `position()` (frames) every 5 ms for `seconds` and compares it with
// the frames `expected(t)` says.
template <class Read, class Expect> PositionError Sample(double seconds, Read position, Expect expected) {
    PositionError e;
    double start = Now(), last = 0;
    double sum = 0;
    auto next = std::chrono::steady_clock::now();
    while (Now() - start < seconds) {
        next += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(next);
        double p = position();
        double want = expected(Now());
        double err = std::fabs(p - want);
        sum += err;
        e.max = std::max(e.max, err);
        ++e.reads;
        last = p;
        e.ratio = want > 0 ? last / want : 0;
    }
    e.mean = e.reads ? sum / static_cast<double>(e.reads) : 0;
    return e;
}

PositionError WaveOutPosition(double seconds, DWORD rate) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "no wave output\n");
        std::exit(1);
    }
    std::vector<BYTE> silence(static_cast<size_t>((seconds + 1) * rate) * 4);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(silence.data());
    h.dwBufferLength = static_cast<DWORD>(silence.size());
    waveOutPrepareHeader(device, &h, sizeof h);
    double t0 = Now();
    waveOutWrite(device, &h, sizeof h);
    PositionError e = Sample(
        seconds,
        [&] {
            MMTIME t{};
            t.wType = TIME_SAMPLES;
            waveOutGetPosition(device, &t, sizeof t);
            return static_cast<double>(t.u.sample);
        },
        [&](double now) { return (now - t0) * rate; });
    waveOutReset(device);
    waveOutUnprepareHeader(device, &h, sizeof h);
    waveOutClose(device);
    return e;
}

PositionError DirectSoundPosition(double seconds, DWORD rate) {
    LPDIRECTSOUND ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) {
        std::fprintf(stderr, "no DirectSound\n");
        std::exit(1);
    }
    HWND window = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ds->SetCooperativeLevel(window, DSSCL_PRIORITY);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    ds->CreateSoundBuffer(&desc, &primary, nullptr);
    primary->SetFormat(&f);
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS;
    desc.dwBufferBytes = rate * 4 / 2;
    desc.lpwfxFormat = &f;
    LPDIRECTSOUNDBUFFER b = nullptr;
    ds->CreateSoundBuffer(&desc, &b, nullptr);
    double t0 = Now();
    b->Play(0, 0, DSBPLAY_LOOPING);
    // The cursor comes round every half second: count the rounds.
    DWORD lastCursor = 0;
    double rounds = 0;
    PositionError e = Sample(
        seconds,
        [&] {
            DWORD play = 0;
            b->GetCurrentPosition(&play, nullptr);
            if (play < lastCursor)
                rounds += 1;
            lastCursor = play;
            return rounds * desc.dwBufferBytes / 4 + play / 4.0;
        },
        [&](double now) { return (now - t0) * rate; });
    b->Stop();
    b->Release();
    primary->Release();
    ds->Release();
    DestroyWindow(window);
    return e;
}

// A plain ALSA writer: snd_pcm_writei of silence, position = written - delay.
bool AlsaPeer(const std::string& pcmName, double seconds, DWORD rate, PositionError* e) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return false;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, rate, 1, 60000) <
        0) {
        snd_pcm_close(pcm);
        return false;
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> written{0};
    std::thread writer([&] {
        std::vector<int16_t> silence(441 * 2, 0);
        while (!stop) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm, silence.data(), 441);
            if (n < 0) {
                snd_pcm_recover(pcm, static_cast<int>(n), 1);
                continue;
            }
            written += static_cast<uint64_t>(n);
        }
    });
    double t0 = Now();
    *e = Sample(
        seconds,
        [&] {
            snd_pcm_sframes_t delay = 0;
            snd_pcm_delay(pcm, &delay);
            return static_cast<double>(written.load()) - delay;
        },
        [&](double now) { return (now - t0) * rate; });
    stop = true;
    writer.join();
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    return true;
}

bool HaveCard() {
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

} // namespace

int main(int argc, char** argv) {
    double timerSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    double positionSeconds = argc > 2 ? std::atof(argv[2]) : 5;
    if (timerSeconds <= 0 || positionSeconds <= 0) {
        std::fprintf(stderr, "usage: bench_audio [seconds per timer run] [seconds per position run]\n");
        return 2;
    }
    std::printf("timer jitter, %.0f s per run (lateness in ms)\n", timerSeconds);
    std::printf("%8s  %28s  %28s  %s\n", "period", "timeSetEvent mean/p99/max", "timerfd mean/p99/max",
                "p99 ratio, ticks skipped");
    for (UINT period : {1u, 10u, 25u}) {
        Lateness ours = OurTimer(period, timerSeconds);
        Lateness peer = TimerFd(period, timerSeconds);
        bool met = ours.p99 <= 1.5 * peer.p99 || ours.p99 <= 0.2;
        std::printf("%6u ms  %8.3f %8.3f %9.3f  %8.3f %8.3f %9.3f  %6.2f %s, %zu / %zu\n", period, ours.mean,
                    ours.p99, ours.max, peer.mean, peer.p99, peer.max,
                    peer.p99 > 0 ? ours.p99 / peer.p99 : 0.0, met ? "(target met)" : "(target missed)",
                    ours.skipped, peer.skipped);
    }

    const char* backend = std::getenv("KINOVIA_AUDIO");
    bool alsa = backend && std::string(backend) == "alsa";
    const DWORD rate = 44100;
    std::printf("\nposition accuracy, %.0f s per run, read every 5 ms at %u Hz (error in samples)\n",
                positionSeconds, rate);
    if (alsa && HaveCard()) {
        const char* out = std::getenv("KINOVIA_AUDIO_OUT");
        std::string pcm = out && *out ? out : "default";
        PositionError ours = WaveOutPosition(positionSeconds, rate), peer;
        if (!AlsaPeer(pcm, positionSeconds, rate, &peer)) {
            std::fprintf(stderr, "the PCM %s does not open\n", pcm.c_str());
            return 1;
        }
        std::printf("waveOut on ALSA %-10s mean %8.1f  max %8.1f\n", pcm.c_str(), ours.mean, ours.max);
        std::printf("plain ALSA writer        mean %8.1f  max %8.1f\n", peer.mean, peer.max);
        std::printf("ratio of the mean errors  %.2f\n", peer.mean > 0 ? ours.mean / peer.mean : 0.0);
    } else {
        if (alsa)
            std::printf("(no sound card: measured on the null device)\n");
        setenv("KINOVIA_AUDIO", "null", 1);
        PositionError w = WaveOutPosition(positionSeconds, rate);
        PositionError d = DirectSoundPosition(positionSeconds, rate);
        std::printf(
            "waveOutGetPosition   mean %8.2f  max %8.2f  position / (elapsed x rate) %.6f  (%zu reads)\n",
            w.mean, w.max, w.ratio, w.reads);
        std::printf(
            "DirectSound cursor   mean %8.2f  max %8.2f  position / (elapsed x rate) %.6f  (%zu reads)\n",
            d.mean, d.max, d.ratio, d.reads);
    }
    return 0;
}
