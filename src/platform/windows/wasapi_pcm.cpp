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
    if (client.get() != nullptr) client->Stop();
    if (event != nullptr) ::CloseHandle(event);
  }

  // Tries to set the client up for `format`; the stream's event is the
  // device's signal that it has taken frames.
  bool initialize(const WAVEFORMATEX& format, DWORD flags, REFERENCE_TIME buffer) {
    return SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                        AUDCLNT_STREAMFLAGS_EVENTCALLBACK | flags, buffer, 0,
                                        &format, nullptr));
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
  Com<IMMDeviceEnumerator> devices;
  if (FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator), devices.out_void())) ||
      FAILED(devices->GetDefaultAudioEndpoint(eRender, eConsole, d->device.out())) ||
      FAILED(
          d->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, d->client.out_void()))) {
    return nullptr;
  }

  // 16-bit mono at the rate asked, which the system converts to its mix;
  // else the mix format itself.
  const REFERENCE_TIME buffer = config.buffer.count() * units_per_ms;
  WAVEFORMATEX mono{};
  mono.wFormatTag = WAVE_FORMAT_PCM;
  mono.nChannels = 1;
  mono.nSamplesPerSec = config.rate;
  mono.wBitsPerSample = 16;
  mono.nBlockAlign = 2;
  mono.nAvgBytesPerSec = config.rate * 2;
  if (d->initialize(mono,
                    AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                    buffer)) {
    d->rate = config.rate;
  } else {
    WAVEFORMATEX* mix = nullptr;
    if (FAILED(d->client->GetMixFormat(&mix))) return nullptr;
    const bool usable = (is_float(*mix) && mix->wBitsPerSample == 32) || is_pcm16(*mix);
    // The client cannot be set up twice: a new one for the mix format.
    Com<IAudioClient> again;
    const bool ready =
        usable &&
        SUCCEEDED(
            d->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, again.out_void())) &&
        SUCCEEDED(again->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                    buffer, 0, mix, nullptr));
    if (ready) {
      d->rate = mix->nSamplesPerSec;
      d->channels = mix->nChannels;
      d->floating = is_float(*mix);
      d->client->Release();
      *d->client.out() = again.get();
      again.get()->AddRef();
    }
    ::CoTaskMemFree(mix);
    if (!ready) return nullptr;
  }

  REFERENCE_TIME device_period = 0;
  REFERENCE_TIME latency = 0;
  d->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (d->event == nullptr || FAILED(d->client->SetEventHandle(d->event)) ||
      FAILED(d->client->GetBufferSize(&d->buffer_frames)) ||
      FAILED(d->client->GetDevicePeriod(&device_period, nullptr)) ||
      FAILED(d->client->GetService(__uuidof(IAudioRenderClient), d->render.out_void()))) {
    return nullptr;
  }
  if (SUCCEEDED(d->client->GetStreamLatency(&latency))) {
    d->latency_frames = latency * d->rate / (1000 * units_per_ms);
  }
  d->period_frames = std::max<std::size_t>(
      1, static_cast<std::size_t>(device_period * d->rate / (1000 * units_per_ms)));
  const auto cushion = static_cast<std::size_t>(config.cushion.count() * d->rate / 1000);
  d->cushion_frames = std::clamp<std::size_t>(cushion, d->period_frames, d->buffer_frames);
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

std::int64_t WasapiPcm::delay() {
  UINT32 padding = 0;
  if (FAILED(d_->client->GetCurrentPadding(&padding))) return -1;
  return static_cast<std::int64_t>(padding) + d_->latency_frames;
}

bool WasapiPcm::pause() {
  if (!started_) return true;
  if (FAILED(d_->client->Stop()) || FAILED(d_->client->Reset())) return false;
  started_ = false;
  return true;
}

}  // namespace breltomi::platform
