// JPEG through libjpeg-turbo. libjpeg's error_exit would end the program: ours jumps back with
// the message instead.
#include "storage/codecs/Codec.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <vector>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "JPEG error";
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

// Warnings that mean the picture is cut short or its data is damaged are errors here.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE) JpegErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

// A progressive file can hold thousands of tiny scans, each redecoding the whole picture.
void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > 500) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(e->message, sizeof e->message, "Too many JPEG scans");
    std::longjmp(e->jump, 1);
  }
}

// libjpeg's structure for one read, freed with the state once it was made.
struct JpegReadState {
  JpegReadState() = default;
  JpegReadState(const JpegReadState&) = delete;
  JpegReadState& operator=(const JpegReadState&) = delete;
  ~JpegReadState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  jpeg_decompress_struct cinfo;
  JpegError error;
  std::vector<std::uint8_t> row;
  bool created = false;
};

// The source: data and size in memory, or an open file of size bytes when data is null.
struct JpegSource {
  const std::uint8_t* data = nullptr;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;
};

// Reads the header; on success the picture's size is in st.cinfo.
bool JpegReadHeader(JpegReadState& st, const JpegSource& source) {
  j_decompress_ptr c = &st.cinfo;
  c->err = jpeg_std_error(&st.error.mgr);
  st.error.mgr.error_exit = JpegErrorExit;
  st.error.mgr.output_message = JpegOutputMessage;
  st.error.mgr.emit_message = JpegEmitMessage;
  if (setjmp(st.error.jump)) return false;
  jpeg_create_decompress(c);
  st.created = true;
  st.error.progress.progress_monitor = JpegProgress;
  c->progress = &st.error.progress;
  if (source.data || !source.file) jpeg_mem_src(c, source.data, static_cast<unsigned long>(source.size));
  else jpeg_stdio_src(c, source.file);
  jpeg_read_header(c, TRUE);
  CheckPictureSize(c->image_width, c->image_height);
  return true;
}

bool JpegDecode(JpegReadState& st, TBitmap32& bitmap, const JpegSource& source) {
  j_decompress_ptr c = &st.cinfo;
  if (!JpegReadHeader(st, source)) return false;
  if (setjmp(st.error.jump)) return false;
  const std::uint64_t size = source.size;
  // An entropy-coded block takes at least a bit or two; arithmetic coding and subsampled
  // progressive scans go further, hence the generous ratio.
  if (!WithinBudget(c->image_width, c->image_height, size, 2048)) {
    std::snprintf(st.error.message, sizeof st.error.message, "Picture is larger than its file can hold");
    return false;
  }
  const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(c);
  // Every row is written below.
  bitmap.SetSizeUninitialised(int(c->output_width), int(c->output_height));
  if (cmyk) st.row.resize(std::size_t(c->output_width) * 4);
  while (c->output_scanline < c->output_height) {
    const int y = int(c->output_scanline);
    JSAMPROW row = cmyk ? st.row.data() : reinterpret_cast<JSAMPROW>(bitmap.ScanLine(y));
    if (jpeg_read_scanlines(c, &row, 1) != 1) JpegErrorExit(reinterpret_cast<j_common_ptr>(c));
    if (cmyk) {
      // Adobe writes CMYK inverted, as nearly every CMYK JPEG is.
      TColor32* o = bitmap.ScanLine(y);
      const std::uint8_t* s = st.row.data();
      for (unsigned x = 0; x < c->output_width; ++x, s += 4) {
        const unsigned k = s[3];
        o[x] = gr::Color32(s[0] * k / 255, s[1] * k / 255, s[2] * k / 255);
      }
    }
  }
  return true;
}

struct JpegWriteState {
  jpeg_compress_struct cinfo;
  JpegError error;
  bool created = false;
};

bool JpegEncode(JpegWriteState& st, const TBitmap32& bitmap, std::FILE* f) {
  j_compress_ptr c = &st.cinfo;
  c->err = jpeg_std_error(&st.error.mgr);
  st.error.mgr.error_exit = JpegErrorExit;
  st.error.mgr.output_message = JpegOutputMessage;
  if (setjmp(st.error.jump)) return false;
  jpeg_create_compress(c);
  st.created = true;
  jpeg_stdio_dest(c, f);
  c->image_width = JDIMENSION(bitmap.Width());
  c->image_height = JDIMENSION(bitmap.Height());
  c->input_components = 4;
  c->in_color_space = JCS_EXT_BGRX;  // alpha dropped, every pixel keeps its stored colour
  jpeg_set_defaults(c);
  jpeg_set_quality(c, 90, TRUE);
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(bitmap.ScanLine(int(c->next_scanline))));
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

}  // namespace

namespace {

void DecodeJpegFrom(TBitmap32& bitmap, const JpegSource& source) {
  JpegReadState st;
  if (!JpegDecode(st, bitmap, source)) {
    // libjpeg refuses sides over 65500 itself, before the size could be checked.
    if (st.error.mgr.msg_code == JERR_IMAGE_TOO_BIG) CheckPictureSize(st.cinfo.image_width, st.cinfo.image_height);
    Fail(st.error.message);
  }
  bitmap.Changed();
}

}  // namespace

void DecodeJpeg(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string&) {
  JpegSource source;
  source.data = data;
  source.size = size;
  DecodeJpegFrom(bitmap, source);
}

void ReadJpegFile(TBitmap32& bitmap, std::FILE* file, std::uint64_t size, const std::string&) {
  JpegSource source;
  source.file = file;
  source.size = size;
  DecodeJpegFrom(bitmap, source);
}

TImageHeader ReadJpegHeader(std::FILE* file, std::uint64_t size, const std::string&) {
  JpegSource source;
  source.file = file;
  source.size = size;
  JpegReadState st;
  if (!JpegReadHeader(st, source)) {
    if (st.error.mgr.msg_code == JERR_IMAGE_TOO_BIG) CheckPictureSize(st.cinfo.image_width, st.cinfo.image_height);
    Fail(st.error.message);
  }
  TImageHeader header;
  header.width = int(st.cinfo.image_width);
  header.height = int(st.cinfo.image_height);
  return header;
}

void EncodeJpeg(const TBitmap32& bitmap, std::FILE* f, const std::string&) {
  JpegWriteState st;
  struct Guard {
    JpegWriteState& s;
    ~Guard() {
      if (s.created) jpeg_destroy_compress(&s.cinfo);
    }
  } guard{st};
  if (!JpegEncode(st, bitmap, f)) Fail(st.error.message);
}

}  // namespace storage::codecs
