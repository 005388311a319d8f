#include "platform/windows/wasapi_pcm.h"

// windows.h first: the COM headers need it.
#include <windows.h>
//
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <array>

#include "platform/windows/change_watch.h"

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
  Com<IMMDeviceEnumerator> devices;
  Com<IMMDevice> device;
  Com<IAudioClient> client;
  Com<IAudioRenderClient> render;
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
  // A client of the default device set up for the stream; the format is
  // found at the first connection and must stay the same.
  bool connect();
  // Stopped, emptied and let go.
  void disconnect() {
    if (client.get() != nullptr) {
      client->Stop();
      client->Reset();
    }
    render.reset();
    client.reset();
    device.reset();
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
    return SUCCEEDED(render->ReleaseBuffer(count, 0));
  }
};

// 16-bit mono at the rate asked, which the system converts to its mix;
// else the mix format itself.
bool WasapiPcm::Device::connect() {
  const REFERENCE_TIME buffer = config.buffer.count() * units_per_ms;
  const bool first = rate == 0;
  if (FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, device.out())) ||
      FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.out_void()))) {
    disconnect();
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
  if (first) {
    period_frames = std::max<std::size_t>(
        1, static_cast<std::size_t>(device_period * rate / (1000 * units_per_ms)));
    const auto cushion = static_cast<std::size_t>(config.cushion.count() * rate / 1000);
    cushion_frames = std::clamp<std::size_t>(cushion, period_frames, buffer_frames);
  }
  return true;
}

// The first connection finds the format and the device's period; the first
// write starts it.
std::unique_ptr<WasapiPcm> WasapiPcm::open(const WasapiPcmConfig& config) {
  // Once per thread.
  thread_local const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  if (!com) return nullptr;

  auto d = std::make_unique<Device>();
  d->config = config;
  d->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (d->event == nullptr ||
      FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator), d->devices.out_void())) ||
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

namespace {

// A wait's timeout in whole milliseconds, rounded up: a wait that ends
// before its deadline is one wake-up too many.
DWORD milliseconds_until(AudioClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - AudioClock::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

}  // namespace

// A device that is not playing asks for nothing.
PcmStream::TimePoint WasapiPcm::wait(TimePoint deadline, const ToneChanges& changes,
                                     std::uint32_t noticed) {
  if (!started_) {
    changes.sleep_until(noticed, deadline);
    return AudioClock::now();
  }
  const ChangeWatch watch(changes);
  if (changes.noticed() == noticed) {
    const std::array<HANDLE, 2> events{d_->event, watch.event()};
    const DWORD count = watch.event() != nullptr ? 2 : 1;
    ::WaitForMultipleObjects(count, events.data(), FALSE, milliseconds_until(deadline));
  }
  return AudioClock::now();
}

bool WasapiPcm::write(std::size_t back, const std::int16_t* frames, std::size_t count,
                      std::chrono::milliseconds stall) {
  if (back != 0) return false;
  if (count == 0) return true;
  // A paused stream is set up again; the device may have gone meanwhile.
  if (!d_->connected() && !d_->connect()) return false;
  // The device took frames last, as far as this write knows, when it began.
  TimePoint give_up_at = AudioClock::now() + stall;
  while (count > 0) {
    UINT32 padding = 0;
    // A device that went away fails here.
    if (FAILED(d_->client->GetCurrentPadding(&padding))) return false;
    const UINT32 room = d_->buffer_frames - std::min(padding, d_->buffer_frames);
    if (room > 0) {
      const auto n = static_cast<UINT32>(std::min<std::size_t>(count, room));
      if (!d_->put(frames, n)) return false;
      frames += n;
      count -= n;
      if (!started_) {
        if (FAILED(d_->client->Start())) return false;
        started_ = true;
      }
      give_up_at = AudioClock::now() + stall;
      continue;
    }
    const TimePoint now = AudioClock::now();
    if (now >= give_up_at) return false;
    ::WaitForSingleObject(d_->event, milliseconds_until(give_up_at));
  }
  return true;
}

std::int64_t WasapiPcm::queued() {
  if (!d_->connected()) return 0;
  UINT32 padding = 0;
  if (FAILED(d_->client->GetCurrentPadding(&padding))) return -1;
  return padding;
}

std::int64_t WasapiPcm::delay() {
  const std::int64_t held = queued();
  if (held < 0 || !d_->connected()) return held;
  return held + d_->latency_frames;
}

bool WasapiPcm::pause() {
  d_->disconnect();
  started_ = false;
  return true;
}

}  // namespace breltomi::platform
