// Build step: writes the test transport streams described by TestStreams.json into the
// program folder.
//
//   TestStreamGenerator --layout <TestStreams.json> --output <program folder> [--jobs <n>]
//
// Encoding runs on `n` threads (2 by default).
#include "ElementaryStream.h"
#include "Folders.h"
#include "MediaEncoder.h"
#include "StreamLayout.h"
#include "TestPicture.h"
#include "TransponderBuilder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;
using namespace streamgen;

namespace {

// Throws on failure, so main's handler prints the path and exits with 1.
std::string ReadText(const fs::path& path) {
  std::string text;
  if (!platform::ReadWholeFile(path.string(), text)) throw std::runtime_error("cannot read " + path.string());
  return text;
}

// Creates the parent folders first, so a stream file name with subfolders under the output folder
// can be written.
void WriteBytes(const fs::path& path, const TBytes& bytes) {
  fs::create_directories(path.parent_path());
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!platform::WriteFileAtomically(path.string(), data)) throw std::runtime_error("cannot write " + path.string());
}

// Runs the jobs on `threads` threads; the first exception is rethrown after all stop.
void RunParallel(std::vector<std::function<void()>>& jobs, int threads) {
  // Workers claim jobs by incrementing `next`; a failure sets it to the job count, so no worker
  // starts another job, while jobs already running finish before the join.
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex lock;
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      for (size_t job = next++; job < jobs.size(); job = next++) {
        try {
          jobs[job]();
        } catch (...) {
          const std::lock_guard guard(lock);
          // Only the first exception is kept; later ones are dropped.
          if (!failure) failure = std::current_exception();
          next = jobs.size();
        }
      }
    });
  }
  // Joining before rethrowing keeps every worker from outliving the locals and jobs it references.
  for (auto& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

// Appends whole copies of `items` and cuts the last one short: 48 items and count 120 give three
// copies, 144 entries, trimmed to 120.
template <typename T>
std::vector<T> Repeat(const std::vector<T>& items, size_t count) {
  std::vector<T> out;
  while (out.size() < count) out.insert(out.end(), items.begin(), items.end());
  out.resize(count);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path layoutFile, output;
  int threads = 2;
  // Options are read in pairs; unknown options and a trailing option without a value are ignored,
  // and a non-numeric --jobs value gives 1 thread.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--layout") layoutFile = argv[i + 1];
    else if (option == "--output") output = argv[i + 1];
    else if (option == "--jobs") threads = std::max(1, std::atoi(argv[i + 1]));
  }
  if (layoutFile.empty() || output.empty()) {
    std::cerr << "usage: TestStreamGenerator --layout <json> --output <folder> [--jobs <n>]\n";
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    const TStreamLayout layout = ParseStreamLayout(ReadText(layoutFile));
    const int64_t loopMs = std::llround(layout.LoopSeconds * 1000);
    // Video is encoded once as a 48-picture segment and repeated, so the loop must hold whole
    // segments: 7.68 s gives 7680 ms, four segments and 192 pictures.
    constexpr int64_t kSegmentMs = TTimeline::kSegmentFrames * 1000 / TMediaEncoder::kFrameRate;  // 1920
    if (loopMs <= 0 || loopMs % kSegmentMs != 0) throw std::runtime_error("loopSeconds must be a multiple of 1.92");
    const size_t pictures = static_cast<size_t>(loopMs * TMediaEncoder::kFrameRate / 1000);
    // Audio is encoded for the whole loop; the integer divisions round both frame counts down.
    const size_t mp2Frames = static_cast<size_t>(loopMs * TMediaEncoder::kSampleRate / 1000 / TMediaEncoder::kMp2SamplesPerFrame);
    const size_t ac3Frames = static_cast<size_t>(loopMs * TMediaEncoder::kSampleRate / 1000 / TMediaEncoder::kAc3SamplesPerFrame);

    // Called once, before any encoding thread starts.
    TMediaEncoder::Initialise();
    // One entry per stream file, indexed like layout.Streams; several jobs insert into the maps of
    // the same entry, hence mediaLock.
    std::vector<TEncodedMedia> media(layout.Streams.size());
    std::mutex mediaLock;
    std::vector<std::function<void()>> encodes;
    for (size_t s = 0; s < layout.Streams.size(); ++s) {
      for (const auto& service : layout.Streams[s].Services) {
        // Scrambled services need no encoding; the builder fills them with noise.
        if (service.Scrambled) continue;
        if (service.Video) {
          // `service` and `s` are copied into the job; media, the frame counts and mediaLock are
          // captured by reference and outlive RunParallel.
          encodes.push_back([&, s, service] {
            const TTestPicture picture(QColor::fromRgb(*service.Video->Rgb), service.Video->Caption, service.ServiceId);
            const TBytes es = TMediaEncoder::EncodeVideo(picture, static_cast<int>(TTimeline::kSegmentFrames));
            auto segment = SplitMpegVideo(es);
            // The segment must start with a GOP so every repeated copy can be decoded from its
            // first picture.
            if (segment.size() != static_cast<size_t>(TTimeline::kSegmentFrames) || !segment.front().StartsGop) {
              throw std::runtime_error("video encoder gave " + std::to_string(segment.size()) + " pictures");
            }
            const std::lock_guard guard(mediaLock);
            media[s].Pictures[service.Video->Pid] = Repeat(segment, pictures);
          });
        }
        for (const auto& audio : service.Audio) {
          encodes.push_back([&, s, audio] {
            const size_t wanted = audio.Codec == "ac3" ? ac3Frames : mp2Frames;
            const TBytes es = TMediaEncoder::EncodeAudio(audio.Codec, audio.ToneHz, static_cast<int>(wanted));
            auto frames = audio.Codec == "ac3" ? SplitAc3(es) : SplitMpegAudio(es);
            if (frames.size() < wanted) throw std::runtime_error("audio encoder gave too few frames");
            // Frames beyond the loop are dropped so each pass has exactly `wanted`.
            frames.resize(wanted);
            const std::lock_guard guard(mediaLock);
            media[s].AudioFrames[audio.Pid] = std::move(frames);
          });
        }
      }
    }
    // All encoding finishes before muxing starts, since each mux job reads media.
    RunParallel(encodes, threads);

    std::vector<std::function<void()>> muxes;
    std::mutex printLock;
    for (size_t s = 0; s < layout.Streams.size(); ++s) {
      // One job per stream file; media[s] is only read from here on.
      muxes.push_back([&, s] {
        const TTransponderBuilder builder(layout, layout.Streams[s], media[s]);
        int64_t rate = 0;
        const TBytes stream = builder.Build(&rate);
        WriteBytes(output / layout.Streams[s].File, stream);
        const std::lock_guard guard(printLock);
        std::cout << "TestStreamGenerator: " << layout.Streams[s].File << " " << stream.size() / 188 << " packets at "
                  << rate / 1000 << " kbit/s\n";
      });
    }
    RunParallel(muxes, threads);
  } catch (const std::exception& e) {
    std::cerr << "TestStreamGenerator: " << e.what() << "\n";
    return 1;
  }
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "TestStreamGenerator: done in " << seconds << " s\n";
  return 0;
}
