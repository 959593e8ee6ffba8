// The PNG writer deflates pieces on several threads and joins them into one zlib stream: the
// file must read back exactly through libpng and Qt, and stay as small as one zlib level-9
// stream of the same filtered rows.
#include <QImage>
#include <QtTest>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "gr/ThreadPool.h"
#include "storage/_GR32.h"

namespace {

// A photo-like picture: smooth shading, edges and sensor noise, a few transparent pixels.
gr::TBitmap32 NoisyPhoto(int w, int h) {
  gr::TBitmap32 b(w, h);
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto v = [&](double base) { return unsigned(std::clamp(base + noise(rng), 0.0, 255.0)); };
      const double r = 128 + 100 * std::sin(x * 0.004) * std::cos(y * 0.003);
      const double g = (x / 300 + y / 200) % 2 ? 180 : 60;
      const double bl = 255.0 * y / h;
      const unsigned a = (x * 7 + y * 13) % 997 == 0 ? 0 : 255;
      b.Pixel(x, y) = gr::Color32(v(r), v(g), v(bl), a);
    }
  return b;
}

// libpng's own writer, one zlib stream at level 9 with its filter heuristic.
std::uintmax_t LibpngLevel9Size(const gr::TBitmap32& b, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(b.Width()), png_uint_32(b.Height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < b.Height(); ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(b.ScanLine(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return std::filesystem::file_size(path);
}

}  // namespace

class PngParallel : public QObject {
  Q_OBJECT
 private slots:
  void readsBackExactlyAndStaysSmall() {
    const QTemporaryDir dir;
    const std::string path = dir.filePath("photo.png").toStdString();
    const gr::TBitmap32 photo = NoisyPhoto(3000, 2000);
    gr::SetThreadCount(8);
    storage::SaveToImageFile(photo, path);
    gr::SetThreadCount(0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    QVERIFY(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> viaLibpng(std::size_t(image.width) * image.height);
    QVERIFY(png_image_finish_read(&image, nullptr, viaLibpng.data(), 0, nullptr));
    QCOMPARE(int(image.width), 3000);
    QCOMPARE(int(image.height), 2000);
    QVERIFY(std::equal(viaLibpng.begin(), viaLibpng.end(), photo.Bits()));

    QImage viaQt(QString::fromStdString(path));
    QCOMPARE(viaQt.size(), QSize(3000, 2000));
    viaQt = viaQt.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 2000; ++y)
      QVERIFY2(std::equal(photo.ScanLine(y), photo.ScanLine(y) + 3000, reinterpret_cast<const QRgb*>(viaQt.constScanLine(y))),
               qPrintable(QString("row %1").arg(y)));

    const double ours = double(std::filesystem::file_size(path));
    const double single = double(LibpngLevel9Size(photo, dir.filePath("libpng.png").toStdString()));
    QVERIFY2(ours <= single * 1.03, qPrintable(QString("%1 vs %2 bytes").arg(ours).arg(single)));
  }
};

QTEST_GUILESS_MAIN(PngParallel)
#include "qtest_png_parallel.moc"
