// The program's icons: every one is in the resources, renders with Qt's own SVG module
// (which reads only SVG Tiny, so a file a browser shows may still draw nothing here), has
// the size it is drawn for, and is in the colour the place it is shown asks for.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// The icons live in a static library; nothing would pull their resource file into the
// test program without this. Q_INIT_RESOURCE must run outside any namespace.
static void InitIcons() { Q_INIT_RESOURCE(icons); }

namespace fq {
namespace {

const QColor kLight(240, 231, 224);
const QColor kBlue(43, 87, 154);

struct TIconCase {
  const char* name;
  int size;          // the size it is drawn for (its default size)
  const QColor* ink; // the one colour of a line icon; null for coloured artwork
};

void PrintTo(const TIconCase& c, std::ostream* out) { *out << c.name; }

QImage Render(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Every icon the program shows. The toolbar sits on blue, so its icons are light; the
// "-blue" twins of the same drawings are for light backgrounds such as menus.
const std::vector<TIconCase>& AllIcons() {
  static const std::vector<TIconCase> icons = {
      {"scan.svg", 32, &kLight},          {"open.svg", 32, &kLight},
      {"add-split.svg", 32, &kLight},     {"delete-split.svg", 32, &kLight},
      {"save-all.svg", 32, &kLight},      {"tutorials.svg", 32, &kLight},
      {"options.svg", 32, &kLight},       {"scan-blue.svg", 32, &kBlue},
      {"open-blue.svg", 32, &kBlue},      {"add-split-blue.svg", 32, &kBlue},
      {"delete-split-blue.svg", 32, &kBlue}, {"save-all-blue.svg", 32, &kBlue},
      {"tutorials-blue.svg", 32, &kBlue}, {"options-blue.svg", 32, &kBlue},
      {"name-available.svg", 18, nullptr}, {"name-taken.svg", 18, nullptr},
      {"name-invalid.svg", 18, nullptr},  {"name-saved.svg", 18, nullptr},
      {"name-saved-separately.svg", 18, nullptr},
      {"turn-left.svg", 24, &kBlue},      {"turn-right.svg", 24, &kBlue},
      {"fotoquill.svg", 64, nullptr}};
  return icons;
}

std::vector<TIconCase> LineIconCases() {
  std::vector<TIconCase> icons;
  for (const TIconCase& icon : AllIcons())
    if (icon.ink != nullptr)
      icons.push_back(icon);
  return icons;
}

std::string CaseName(const testing::TestParamInfo<TIconCase>& caseInfo) {
  std::string name = caseInfo.param.name;
  name = name.substr(0, name.size() - 4);
  for (char& ch : name)
    if (ch == '-')
      ch = '_';
  return name;
}

class Icons : public testing::TestWithParam<TIconCase> {
protected:
  static void SetUpTestSuite() { InitIcons(); }
};

TEST_P(Icons, RendersAtItsSizeAndTwice) {
  const TIconCase& c = GetParam();
  const QString path = QString(":/icons/") + c.name;
  ASSERT_TRUE(QFile::exists(path)) << c.name << " is not in icons.qrc";
  QSvgRenderer renderer(path);
  ASSERT_TRUE(renderer.isValid()) << c.name;
  EXPECT_EQ(renderer.defaultSize(), QSize(c.size, c.size));
  for (int size : {c.size, 2 * c.size}) {
    const QImage image = Render(renderer, size);
    int drawn = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    // More than a speck, less than a filled square: the picture is there and the
    // background stays transparent.
    EXPECT_GT(drawn, size * size / 20) << c.name << " at " << size;
    EXPECT_LT(drawn, size * size) << c.name << " at " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Icons, testing::ValuesIn(AllIcons()), CaseName);

class LineIcons : public Icons {};

TEST_P(LineIcons, AreDrawnInTheirOneColour) {
  const TIconCase& c = GetParam();
  QSvgRenderer renderer(QString(":/icons/") + c.name);
  const QImage image = Render(renderer, 2 * c.size);
  int solid = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 250)
        continue; // edges blend with the background
      ++solid;
      EXPECT_LE(std::abs(qRed(pixel) - c.ink->red()) + std::abs(qGreen(pixel) - c.ink->green()) +
                    std::abs(qBlue(pixel) - c.ink->blue()),
                3)
          << c.name << " at " << x << "," << y;
    }
  EXPECT_GT(solid, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, LineIcons, testing::ValuesIn(LineIconCases()), CaseName);

TEST(IconResources, EveryFileIsAValidSvg) {
  InitIcons();
  const QStringList names = QDir(":/icons").entryList(QDir::Files);
  EXPECT_EQ(names.size(), static_cast<qsizetype>(AllIcons().size()));
  for (const QString& name : names) {
    QSvgRenderer renderer(":/icons/" + name);
    EXPECT_TRUE(renderer.isValid()) << name.toStdString();
  }
}

TEST(IconResources, TurnGlyphsAreMirrorImages) {
  InitIcons();
  QSvgRenderer left(QString(":/icons/turn-left.svg"));
  QSvgRenderer right(QString(":/icons/turn-right.svg"));
  const QImage leftImage = Render(left, 48);
  const QImage mirrored = Render(right, 48).mirrored(true, false);
  int differing = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      differing += std::abs(qAlpha(leftImage.pixel(x, y)) - qAlpha(mirrored.pixel(x, y))) > 8 ? 1 : 0;
  EXPECT_LE(differing, 4);
  EXPECT_NE(leftImage, Render(right, 48)); // and not the same picture twice
}

} // namespace
} // namespace fq
