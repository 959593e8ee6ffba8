// Every picture of the codec libraries' own test suites: valid ones decode to what Qt's readers
// show (with our transparency rules: GIF maroon is transparent, alpha 0 pixels compared as 0),
// damaged ones are refused with their message, none crashes.
#include <gtest/gtest.h>

#include <string>

#include "storage/_GR32.h"
#include "tests/storage/test_codecs_util.h"

namespace {

// Stands in the hash column for rows where only the size can be compared, such as 32bpp-None.tiff,
// whose pixels legitimately differ from the reference reader's. It is 1 rather than 0 because
// refused rows carry 0 there. Any value works as long as no picture in the table really hashes to
// it, since a row holding it skips the pixel check.
constexpr std::uint64_t kAnyPixels = 1;

// One row of the table, filled by position, so a field added or moved in the middle shifts the
// values of every row below. A row takes one of two forms: a size with a hash and no message, like
// fire.gif with 30, 60 and its hash, or 0, 0, 0 with a message, like badcrc.png with "IDAT: CRC
// error".
struct PeerPicture {
  // Relative to the fixture root and starting with the suite's directory. It also labels failures,
  // so it should stay unique within the table.
  const char* path;
  // Only the width decides between refusal and decoding; the height of a refused row is never
  // looked at and is 0 by convention.
  int width, height;  // 0 x 0: the file must be refused
  // Depends on the decoded pixels, not on how the file stores them, so different files may share a
  // value: basn0g08.png and its interlaced twin ibasn0g08.png both hold 0xa9c603434a89b29b. Since
  // the hash runs over pixels alone, the size has to be checked beside it.
  std::uint64_t hash;  // FNV-1a of R, G, B, A per pixel, kAnyPixels to check the size only
  // Last and defaulted, so that rows of valid pictures can leave it out. A row of width 0 must set
  // it, because the test compares it as a string without looking for null.
  const char* refusal = nullptr;  // the message of a refused file
};

// Reference hashes from Qt 6's image readers unless a note says otherwise.
const PeerPicture kPictures[] = {
    {"gif-images/fire.gif", 30, 60, 0x601e9ac4cf18ba9cull},
    {"gif-images/gifgrid.gif", 100, 100, 0x3d57cf1196e7a543ull},
    {"gif-images/porsche.gif", 320, 200, 0xf21796593d2ac933ull},
    {"gif-images/sample_1_trans.gif", 10, 10, 0xdb2e94cb05e19ccbull},
    {"gif-images/sample_2_animation.gif", 11, 29, 0x07fa42185a901f33ull},
    {"gif-images/solid2.gif", 640, 400, 0xcb446de7cf3f163dull},
    {"gif-images/treescap-interlaced.gif", 40, 40, 0x881bee294a6a9e9bull},
    {"gif-images/treescap.gif", 40, 40, 0x881bee294a6a9e9bull},
    {"gif-images/wedge.gif", 640, 350, 0x852521ff4f262603ull},
    {"gif-images/welcome2.gif", 290, 48, 0xbd46e545aad2b940ull},
    {"gif-images/x-trans.gif", 100, 100, 0x56c4e39792902703ull},
    {"png-crashers/bad_iCCP.png", 0, 0, 0, "IHDR: CRC error"},
    {"png-crashers/badadler.png", 0, 0, 0, "IDAT: incorrect data check"},
    {"png-crashers/badcrc.png", 0, 0, 0, "IDAT: CRC error"},
    {"png-crashers/empty_ancillary_chunks.png", 1, 1, 0x35b13f756d35781aull},
    {"png-crashers/huge_IDAT.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_bKGD_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_cHRM_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_eXIf_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_gAMA_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_hIST_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_iCCP_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_iTXt_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_juNK_unsafe_to_copy.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_juNk_safe_to_copy.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_pCAL_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_pHYs_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_sCAL_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_sPLT_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_sRGB_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_sTER_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_tEXt_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_tIME_chunk.png", 0, 0, 0, "Read Error"},
    {"png-crashers/huge_zTXt_chunk.png", 0, 0, 0, "Read Error"},
    {"pngsuite/basn0g01.png", 32, 32, 0xacb94b5d715fafbbull},
    {"pngsuite/basn0g02.png", 32, 32, 0x12884873129db383ull},
    {"pngsuite/basn0g04.png", 32, 32, 0x51935723ed165183ull},
    {"pngsuite/basn0g08.png", 32, 32, 0xa9c603434a89b29bull},
    {"pngsuite/basn0g16.png", 32, 32, 0x2d9068b6c93168beull},
    {"pngsuite/basn2c08.png", 32, 32, 0xe983719d3ad1e783ull},
    {"pngsuite/basn2c16.png", 32, 32, 0x24a79f1623a8db05ull},
    {"pngsuite/basn3p01.png", 32, 32, 0xe68ab3ad369d0783ull},
    {"pngsuite/basn3p02.png", 32, 32, 0x3c97952bde409783ull},
    {"pngsuite/basn3p04.png", 32, 32, 0xd010e296b0e79b23ull},
    {"pngsuite/basn3p08.png", 32, 32, 0x088f96d249bcace3ull},
    {"pngsuite/basn4a08.png", 32, 32, 0xec45d9d38b1766bcull},
    {"pngsuite/basn4a16.png", 32, 32, 0x91994f6aab499323ull},
    {"pngsuite/basn6a08.png", 32, 32, 0xf2b94ba9d0f909cfull},
    {"pngsuite/basn6a16.png", 32, 32, 0x5fba21a4fdf54b2cull},
    {"pngsuite/ftbbn0g01.png", 32, 32, 0x3930003c4c68a5ffull},
    {"pngsuite/ftbbn0g02.png", 32, 32, 0x17e942b3896332fcull},
    {"pngsuite/ftbbn0g04.png", 32, 32, 0x8fb968108f237256ull},
    // Qt drops the tRNS colour of 16-bit RGB: the same picture as ftbrn2c08.
    {"pngsuite/ftbbn2c16.png", 32, 32, 0xc54a590d7ee0559bull},
    {"pngsuite/ftbbn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/ftbgn2c16.png", 32, 32, 0xc54a590d7ee0559bull},
    {"pngsuite/ftbgn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/ftbrn2c08.png", 32, 32, 0xc54a590d7ee0559bull},
    {"pngsuite/ftbwn0g16.png", 32, 32, 0x94bf66d8a3140176ull},
    {"pngsuite/ftbwn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/ftbyn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/ftp0n0g08.png", 32, 32, 0xa70ce2157be5feacull},
    {"pngsuite/ftp0n2c08.png", 32, 32, 0x129e9ea0ca3d4e87ull},
    {"pngsuite/ftp0n3p08.png", 32, 32, 0x0a058c26636575a9ull},
    {"pngsuite/ftp1n3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/ibasn0g08.png", 32, 32, 0xa9c603434a89b29bull},
    {"pngsuite/ibasn0g16.png", 32, 32, 0x2d9068b6c93168beull},
    {"pngsuite/ibasn2c08.png", 32, 32, 0xe983719d3ad1e783ull},
    {"pngsuite/ibasn2c16.png", 32, 32, 0x24a79f1623a8db05ull},
    {"pngsuite/ibasn3p08.png", 32, 32, 0x088f96d249bcace3ull},
    {"pngsuite/ibasn4a08.png", 32, 32, 0xec45d9d38b1766bcull},
    {"pngsuite/ibasn4a16.png", 32, 32, 0x91994f6aab499323ull},
    {"pngsuite/ibasn6a08.png", 32, 32, 0xf2b94ba9d0f909cfull},
    {"pngsuite/ibasn6a16.png", 32, 32, 0x5fba21a4fdf54b2cull},
    {"pngsuite/iftbbn2c16.png", 32, 32, 0xc54a590d7ee0559bull},
    {"pngsuite/iftbbn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/iftbgn2c16.png", 32, 32, 0xc54a590d7ee0559bull},
    {"pngsuite/iftbgn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/iftbrn2c08.png", 32, 32, 0xc54a590d7ee0559bull},
    {"pngsuite/iftbwn0g16.png", 32, 32, 0x94bf66d8a3140176ull},
    {"pngsuite/iftbwn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/iftbyn3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/iftp0n0g08.png", 32, 32, 0xa70ce2157be5feacull},
    {"pngsuite/iftp0n2c08.png", 32, 32, 0x129e9ea0ca3d4e87ull},
    {"pngsuite/iftp0n3p08.png", 32, 32, 0x0a058c26636575a9ull},
    {"pngsuite/iftp1n3p08.png", 32, 32, 0x1f55d7c0ae0b68c1ull},
    {"pngsuite/interlaced_ibasn0g01.png", 32, 32, 0xacb94b5d715fafbbull},
    {"pngsuite/interlaced_ibasn0g02.png", 32, 32, 0x12884873129db383ull},
    {"pngsuite/interlaced_ibasn0g04.png", 32, 32, 0x51935723ed165183ull},
    {"pngsuite/interlaced_ibasn3p01.png", 32, 32, 0xe68ab3ad369d0783ull},
    {"pngsuite/interlaced_ibasn3p02.png", 32, 32, 0x3c97952bde409783ull},
    {"pngsuite/interlaced_ibasn3p04.png", 32, 32, 0xd010e296b0e79b23ull},
    {"pngsuite/interlaced_iftbbn0g01.png", 32, 32, 0x3930003c4c68a5ffull},
    {"pngsuite/interlaced_iftbbn0g02.png", 32, 32, 0x17e942b3896332fcull},
    {"pngsuite/interlaced_iftbbn0g04.png", 32, 32, 0x8fb968108f237256ull},
    {"tiff-images/32bpp-None-jpeg.tiff", 162, 20, 0xa66f1b98a10ba88aull},
    // one half-transparent pixel rounds differently when unpremultiplied.
    {"tiff-images/32bpp-None.tiff", 162, 20, kAnyPixels},
    {"tiff-images/custom_dir_EXIF_GPS.tiff", 1, 1, 0xca1d98a1fe8d7e18ull},
    {"tiff-images/deflate-last-strip-extra-data.tiff", 500, 500, 0xd1d982f8c6ed6d43ull},
    {"tiff-images/logluv-3c-16b.tiff", 1, 1, 0x315443a086a22c1aull},
    {"tiff-images/lzw-single-strip.tiff", 7795, 3122, 0x5efe87d11b9710b6ull},
    // libtiff takes the high byte of 16-bit grey, Qt rounds.
    {"tiff-images/minisblack-1c-16b.tiff", 157, 151, kAnyPixels},
    {"tiff-images/minisblack-1c-8b.tiff", 157, 151, 0x96699a0204eb21b3ull},
    // Qt ignores the associated alpha of grey with alpha.
    {"tiff-images/minisblack-2c-8b-alpha.tiff", 64, 64, kAnyPixels},
    {"tiff-images/miniswhite-1c-1b.tiff", 157, 151, 0x11d1b0b4533a26e7ull},
    {"tiff-images/ojpeg_chewey_subsamp21_multi_strip.tiff", 392, 575, 0xdd678067c5b134a8ull},
    {"tiff-images/ojpeg_single_strip_no_rowsperstrip.tiff", 234, 213, 0x1bc22962d6619de8ull},
    {"tiff-images/ojpeg_zackthecat_subsamp22_single_strip.tiff", 234, 213, 0x1bc22962d6619de8ull},
    {"tiff-images/palette-1c-1b.tiff", 157, 151, 0x11d1b0b4533a26e7ull},
    {"tiff-images/palette-1c-4b.tiff", 157, 151, 0xa4e6fc8447262043ull},
    {"tiff-images/palette-1c-8b.tiff", 157, 151, 0x1e3c54a175f95ddcull},
    {"tiff-images/quad-lzw-compat.tiff", 512, 384, 0x10ded9466eb1b555ull},
    {"tiff-images/quad-tile.jpg.tiff", 512, 384, 0xfb11c47f3057c513ull},
    {"tiff-images/rgb-3c-16b.tiff", 157, 151, 0xc712d2ea9e1542c3ull},
    {"tiff-images/rgb-3c-8b.tiff", 157, 151, 0x098b7830cef484d4ull},
    // Floating-point samples: Qt refuses them, ImageMagick shows these pixels.
    {"tiff-images/test_float64_predictor2_be_lzw.tif", 20, 20, 0xf4a8c97f37198c43ull},
    {"tiff-images/test_float64_predictor2_le_lzw.tif", 20, 20, 0xf4a8c97f37198c43ull},
    {"tiff-images/test_ifd_loop_subifd.tif", 1, 1, 0xca1d98a1fe8d7e18ull},
    {"tiff-images/test_ifd_loop_to_first.tif", 1, 1, 0x3a4887eb0f4e559bull},
    {"tiff-images/test_ifd_loop_to_self.tif", 20, 20, 0x522229dbb0fa0dedull},
    {"tiff-images/test_two_ifds.tif", 1, 1, 0x3a4887eb0f4e559bull},
    // damaged fax strips: Qt refuses, we keep the partial picture.
    {"tiff-images/testfax3_bug54_1dnoEOL.tif", 1728, 2320, kAnyPixels},
    {"tiff-images/testfax3_bug_513.tiff", 32, 2, kAnyPixels},
    {"tiff-images/testfax4.tiff", 2453, 3369, 0xef94c8ffa6670b37ull},
    {"tiff-images/tiff_with_subifd_chain.tif", 1024, 512, 0x9b777b82d51d0383ull},
    {"tiff-images/webp_lossless_rgba_alpha_fully_opaque.tif", 20, 20, 0x522229dbb0fa0dedull},
};

}  // namespace

using codecs_test::PixelHash;

// Walks the table in a single test. A wrong size, hash or message is recorded and the walk goes
// on, so one run can report many bad rows; only an exception from a picture that should decode
// ends it early. Adding a picture takes a new row and its fixture file, with no new code.
TEST(PeerPictures, DecodeAsOtherReadersOrRefuse) {
  for (const PeerPicture& p : kPictures) {
    // All rows share the assertions below, so without this a failure would not tell which picture
    // it belongs to. The trace lasts for one turn of the loop, and therefore never names an
    // earlier row.
    SCOPED_TRACE(p.path);
    const std::string path = codecs_test::Fixture(p.path);
    // Refused rows are settled here and leave the loop turn early: their 0 x 0 size and 0 hash are
    // markers, not results to compare.
    if (p.width == 0) {
      // The whole message must match, so a file refused for another reason fails too: badadler.png
      // has to report its data check, not a CRC error. A file that loads after all also fails,
      // since LoadError then gives "(no error)".
      EXPECT_EQ(codecs_test::LoadError(path), p.refusal);
      continue;
    }
    // Made anew for each row, so no size or pixels of the previous picture can satisfy the checks
    // of this one.
    gr::TBitmap32 b;
    // Fatal, unlike the checks after it: without a decoded picture there is nothing to measure or
    // hash. It returns from the test function, so the rows after a picture that throws are not
    // tried in that run.
    ASSERT_NO_THROW(storage::LoadFromImageFile(b, path));
    EXPECT_EQ(b.Width(), p.width);
    EXPECT_EQ(b.Height(), p.height);
    // The size has been checked by now, so a kAnyPixels row still proves something:
    // testfax3_bug_513.tiff must load without an exception and come out 32 x 2, whatever its
    // pixels are.
    if (p.hash != kAnyPixels) {
      // A mismatch says that some pixel differs but not which one. GoogleTest prints integers in
      // decimal while the table is in hexadecimal, so convert before comparing them by eye.
      EXPECT_EQ(PixelHash(b), p.hash);
    }
  }
}
