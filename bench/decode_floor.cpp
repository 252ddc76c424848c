// SPDX-License-Identifier: GPL-2.0-or-later
// The floor a thumbnailer's first run is measured against: read every photo and decode it with
// libjpeg-turbo on all cores, doing nothing else. No thumbnail is made and nothing is written,
// so whatever a real program takes beyond this is its own overhead.
//
//   decode_floor [--rows WIDTHxHEIGHT] FILE...
//
// Without --rows every row of every photo is decoded. With it, only the rows that a nearest-
// neighbour picture fitted into that box samples are decoded: the rows between them are passed
// over with jpeg_skip_scanlines, and the rows below the last one are never decoded, as a
// streaming thumbnailer does. Each worker keeps its file buffer and decoder from photo to photo.
// Prints the photos and megapixels decoded; exit status 1 when a file cannot be read (libjpeg's
// own handler ends the program on a broken JPEG).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace {

struct Box {
  int width = 0;  // 0: decode every row
  int height = 0;
};

// The rows of a `width` x `height` photo that a picture fitted into `box` samples: as many as
// the fitted picture is high, at y * height / fitted_height.
int FittedHeight(int width, int height, const Box& box) {
  if (static_cast<int64_t>(width) * box.height >= static_cast<int64_t>(height) * box.width) {
    const int64_t fitted = (static_cast<int64_t>(height) * box.width + width / 2) / width;
    return static_cast<int>(std::clamp<int64_t>(fitted, 1, height));
  }
  return std::min(box.height, height);
}

// Whether jpeg_skip_scanlines lands exactly where reading the rows would in libjpeg-turbo 2.1:
// for pictures without vertical subsampling, and for the 4:2:0 and 4:4:0 layouts photos use.
// Elsewhere the rows are read and dropped, as a correct thumbnailer must.
bool SkipsExactly(const jpeg_decompress_struct& cinfo) {
  if (cinfo.max_v_samp_factor == 1) return true;
  if (cinfo.num_components < 2 || cinfo.max_v_samp_factor != 2 || cinfo.max_h_samp_factor > 2) {
    return false;
  }
  if (cinfo.comp_info[0].v_samp_factor != 2 ||
      cinfo.comp_info[0].h_samp_factor != cinfo.max_h_samp_factor) {
    return false;
  }
  for (int c = 1; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    if (comp.h_samp_factor != 1 || comp.v_samp_factor != 1) return false;
    if (cinfo.max_h_samp_factor == 2 && comp.downsampled_width <= 2) return false;
  }
  return true;
}

class Worker {
 public:
  Worker() {
    cinfo_.err = jpeg_std_error(&jerr_);
    jpeg_create_decompress(&cinfo_);
  }
  ~Worker() { jpeg_destroy_decompress(&cinfo_); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Returns false when the file cannot be read.
  bool Decode(const char* path, const Box& box) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    bytes_.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes_.data()),
                 static_cast<std::streamsize>(bytes_.size())))
      return false;
    jpeg_mem_src(&cinfo_, bytes_.data(), static_cast<unsigned long>(bytes_.size()));
    jpeg_read_header(&cinfo_, TRUE);
    cinfo_.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo_);
    const auto width = static_cast<int>(cinfo_.output_width);
    const auto height = static_cast<int>(cinfo_.output_height);
    row_.resize(static_cast<size_t>(width) * static_cast<size_t>(cinfo_.output_components));
    JSAMPROW row = row_.data();
    if (box.width == 0) {
      while (cinfo_.output_scanline < cinfo_.output_height) jpeg_read_scanlines(&cinfo_, &row, 1);
      jpeg_finish_decompress(&cinfo_);
    } else {
      const int rows = FittedHeight(width, height, box);
      const bool skips = SkipsExactly(cinfo_);
      for (int y = 0; y < rows; ++y) {
        const auto target = static_cast<JDIMENSION>(static_cast<int64_t>(y) * height / rows);
        if (skips && target > cinfo_.output_scanline) {
          jpeg_skip_scanlines(&cinfo_, target - cinfo_.output_scanline);
        }
        while (cinfo_.output_scanline < target) jpeg_read_scanlines(&cinfo_, &row, 1);
        jpeg_read_scanlines(&cinfo_, &row, 1);
      }
      jpeg_abort_decompress(&cinfo_);  // the rows below the last one sampled are never decoded
    }
    pixels_ += static_cast<int64_t>(width) * height;
    return true;
  }

  int64_t pixels() const { return pixels_; }

 private:
  jpeg_decompress_struct cinfo_{};
  jpeg_error_mgr jerr_{};
  std::vector<unsigned char> bytes_;
  std::vector<unsigned char> row_;
  int64_t pixels_ = 0;
};

int Main(int argc, char** argv) {
  Box box;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--rows") == 0) {
    if (std::sscanf(argv[2], "%dx%d", &box.width, &box.height) != 2 || box.width < 1 ||
        box.height < 1) {
      std::fprintf(stderr, "decode_floor: bad box %s\n", argv[2]);
      return 64;
    }
    first = 3;
  }
  if (first >= argc) {
    std::fputs("usage: decode_floor [--rows WIDTHxHEIGHT] FILE...\n", stderr);
    return 64;
  }
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<int> next{first};
  std::atomic<bool> failed{false};
  std::atomic<int64_t> pixels{0};
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      Worker worker;
      for (int i = next++; i < argc && !failed; i = next++) {
        if (!worker.Decode(argv[i], box)) {
          std::fprintf(stderr, "decode_floor: cannot read %s\n", argv[i]);
          failed = true;
        }
      }
      pixels += worker.pixels();
    });
  }
  for (std::thread& thread : pool) thread.join();
  if (failed) return 1;
  std::printf("%d photos, %.1f megapixels\n", argc - first, static_cast<double>(pixels) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
