#include "platform/windows/wasapi_pcm.h"

// windows.h first: the COM headers need it.
#include <windows.h>
//
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace breltomi::platform {
namespace {

// 100-nanosecond units, WASAPI's REFERENCE_TIME.
constexpr REFERENCE_TIME units_per_ms = 10'000;

// An interface pointer released at the end of its scope.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  void** out_void() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// Whether the mix format is floating point (else 16-bit integers).
bool is_float(const WAVEFORMATEX& format) {
  if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
  if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) return false;
  const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
  return IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) != 0;
}

bool is_pcm16(const WAVEFORMATEX& format) {
  if (format.wBitsPerSample != 16) return false;
  if (format.wFormatTag == WAVE_FORMAT_PCM) return true;
  if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) return false;
  const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
  return IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_PCM) != 0;
}

}  // namespace

struct WasapiPcm::Device {
  WasapiPcmConfig config;
  Com<IMMDevice> device;
  Com<IAudioClient> client;
  Com<IAudioRenderClient> render;
  Com<IAudioClock> clock;
  UINT64 clock_frequency = 0;
  // Frames written since the client was set up.
  std::int64_t written = 0;
  HANDLE event = nullptr;
  unsigned rate = 0;
  unsigned channels = 1;
  bool floating = false;  // the device's format: float samples, else 16-bit
  UINT32 buffer_frames = 0;
  std::size_t period_frames = 0;
  std::size_t cushion_frames = 0;
  std::int64_t latency_frames = 0;

  ~Device() {
    disconnect();
    if (event != nullptr) ::CloseHandle(event);
  }

  bool connected() const { return client.get() != nullptr; }
  // A client of the device set up for the stream; the format is found at
  // the first connection and must stay the same.
  bool connect();
  void disconnect() {
    if (client.get() != nullptr) client->Stop();
    clock.reset();
    render.reset();
    client.reset();
  }

  // Writes `count` frames into the device's buffer, which has room.
  bool put(const std::int16_t* frames, UINT32 count) {
    BYTE* data = nullptr;
    if (FAILED(render->GetBuffer(count, &data))) return false;
    if (floating) {
      auto* out = reinterpret_cast<float*>(data);
      for (UINT32 i = 0; i < count; ++i) {
        const float sample = static_cast<float>(frames[i]) / 32768.0f;
        for (unsigned c = 0; c < channels; ++c) *out++ = sample;
      }
    } else {
      auto* out = reinterpret_cast<std::int16_t*>(data);
      for (UINT32 i = 0; i < count; ++i) {
        for (unsigned c = 0; c < channels; ++c) *out++ = frames[i];
      }
    }
    if (FAILED(render->ReleaseBuffer(count, 0))) return false;
    written += count;
    return true;
  }
};

// 16-bit mono at the rate asked, which the system converts to its mix;
// else the mix format itself.
bool WasapiPcm::Device::connect() {
  const REFERENCE_TIME buffer = config.buffer.count() * units_per_ms;
  const bool first = rate == 0;
  if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.out_void()))) {
    return false;
  }
  WAVEFORMATEX mono{};
  mono.wFormatTag = WAVE_FORMAT_PCM;
  mono.nChannels = 1;
  mono.nSamplesPerSec = config.rate;
  mono.wBitsPerSample = 16;
  mono.nBlockAlign = 2;
  mono.nAvgBytesPerSec = config.rate * 2;
  const DWORD convert =
      AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
  const bool as_mono = (first || (channels == 1 && !floating && rate == config.rate)) &&
                       SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                                    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | convert,
                                                    buffer, 0, &mono, nullptr));
  if (as_mono) {
    rate = config.rate;
  } else {
    // The client cannot be set up twice: a new one for the mix format.
    client.reset();
    WAVEFORMATEX* mix = nullptr;
    bool ready =
        SUCCEEDED(
            device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.out_void())) &&
        SUCCEEDED(client->GetMixFormat(&mix)) &&
        ((is_float(*mix) && mix->wBitsPerSample == 32) || is_pcm16(*mix)) &&
        (first || (mix->nSamplesPerSec == rate && mix->nChannels == channels &&
                   is_float(*mix) == floating)) &&
        SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                     buffer, 0, mix, nullptr));
    if (ready) {
      rate = mix->nSamplesPerSec;
      channels = mix->nChannels;
      floating = is_float(*mix);
    }
    if (mix != nullptr) ::CoTaskMemFree(mix);
    if (!ready) {
      disconnect();
      return false;
    }
  }

  REFERENCE_TIME device_period = 0;
  REFERENCE_TIME latency = 0;
  // The stream's event is the device's signal that it has taken frames.
  if (FAILED(client->SetEventHandle(event)) || FAILED(client->GetBufferSize(&buffer_frames)) ||
      FAILED(client->GetDevicePeriod(&device_period, nullptr)) ||
      FAILED(client->GetService(__uuidof(IAudioRenderClient), render.out_void()))) {
    disconnect();
    return false;
  }
  if (SUCCEEDED(client->GetStreamLatency(&latency))) {
    latency_frames = latency * rate / (1000 * units_per_ms);
  }
  written = 0;
  // The device's own count of what it played, where it keeps one.
  if (FAILED(client->GetService(__uuidof(IAudioClock), clock.out_void())) ||
      FAILED(clock->GetFrequency(&clock_frequency)) || clock_frequency == 0) {
    clock.reset();
  }
  if (first) {
    period_frames = std::max<std::size_t>(
        1, static_cast<std::size_t>(device_period * rate / (1000 * units_per_ms)));
    const auto cushion = static_cast<std::size_t>(config.cushion.count() * rate / 1000);
    cushion_frames = std::clamp<std::size_t>(cushion, period_frames, buffer_frames);
  }
  return true;
}

std::unique_ptr<WasapiPcm> WasapiPcm::open(const WasapiPcmConfig& config) {
  // Once per thread: COM, and the system's scheduling for audio.
  thread_local const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  thread_local const bool scheduled = [] {
    DWORD task = 0;
    return ::AvSetMmThreadCharacteristicsW(L"Pro Audio", &task) != nullptr;
  }();
  static_cast<void>(scheduled);
  if (!com) return nullptr;

  auto d = std::make_unique<Device>();
  d->config = config;
  Com<IMMDeviceEnumerator> devices;
  d->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (d->event == nullptr ||
      FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator), devices.out_void())) ||
      FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, d->device.out())) ||
      !d->connect()) {
    return nullptr;
  }
  return std::unique_ptr<WasapiPcm>(new WasapiPcm(std::move(d)));
}

WasapiPcm::WasapiPcm(std::unique_ptr<Device> device) : d_(std::move(device)) {}

WasapiPcm::~WasapiPcm() = default;

unsigned WasapiPcm::rate() const {
  return d_->rate;
}

std::size_t WasapiPcm::period() const {
  return d_->period_frames;
}

std::size_t WasapiPcm::cushion() const {
  return d_->cushion_frames;
}

PcmStream::TimePoint WasapiPcm::wait(TimePoint ready, const ToneChanges&, std::uint32_t) {
  std::this_thread::sleep_until(ready);
  return AudioClock::now();
}

bool WasapiPcm::write(const std::int16_t* frames, std::size_t count,
                      std::chrono::milliseconds stall) {
  // A stream paused is set up again; the device may have gone meanwhile.
  if (!d_->connected() && !d_->connect()) return false;
  auto last_progress = std::chrono::steady_clock::now();
  while (count > 0) {
    UINT32 padding = 0;
    // A device that went away fails here.
    if (FAILED(d_->client->GetCurrentPadding(&padding))) return false;
    const UINT32 room = d_->buffer_frames - padding;
    if (room == 0) {
      if (!started_) {
        // A full buffer that has not started plays from now on.
        if (FAILED(d_->client->Start())) return false;
        started_ = true;
      }
      if (std::chrono::steady_clock::now() - last_progress > stall) return false;
      ::WaitForSingleObject(d_->event, 10);
      continue;
    }
    const UINT32 n = static_cast<UINT32>(std::min<std::size_t>(count, room));
    if (!d_->put(frames, n)) return false;
    frames += n;
    count -= n;
    last_progress = std::chrono::steady_clock::now();
  }
  if (!started_) {
    UINT32 padding = 0;
    if (FAILED(d_->client->GetCurrentPadding(&padding))) return false;
    if (padding >= d_->cushion_frames) {
      if (FAILED(d_->client->Start())) return false;
      started_ = true;
    }
  }
  return true;
}

// What was written less what the device has played, by its own clock:
// under Wine the buffer's padding leaves out what its driver has already
// handed to the sound server, which has not played it yet. Without the
// clock, the padding and the stream's latency.
std::int64_t WasapiPcm::delay() {
  if (!d_->connected()) return 0;
  UINT64 position = 0;
  if (d_->clock.get() != nullptr && SUCCEEDED(d_->clock->GetPosition(&position, nullptr))) {
    const auto played = static_cast<std::int64_t>(position * d_->rate / d_->clock_frequency);
    return std::max<std::int64_t>(0, d_->written - played);
  }
  UINT32 padding = 0;
  if (FAILED(d_->client->GetCurrentPadding(&padding))) return -1;
  return static_cast<std::int64_t>(padding) + d_->latency_frames;
}

// The client goes with what it holds: a client kept, stopped, is free on
// Windows, but under Wine its driver's thread goes on waking every period.
bool WasapiPcm::pause() {
  d_->disconnect();
  started_ = false;
  return true;
}

}  // namespace breltomi::platform
