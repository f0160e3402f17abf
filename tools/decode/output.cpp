/*
 * Turns the decoders' results into JSON strings, PAM and PGM files and error lines, and sets the
 * colour target. The target is kept by the colour module for the whole process, so a decoder must
 * set it before it loads or converts anything. The writers report failure by returning false, and
 * the caller turns that into a ReportError.
 */
#include "decode.h"

#include "colour/colour_transform.h"

#include <QFile>

#include <cstdio>

namespace orbelin::decode {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative, which would send them to the
    // escape below instead of through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonString(const QString& text) {
    return JsonString(text.toStdString());
}

bool WritePam(const QString& fileName, const QImage& image) {
    // Fixes the byte order to red, green, blue, alpha, whatever the source format.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray header = QStringLiteral("P7\nWIDTH %1\nHEIGHT %2\nDEPTH 4\nMAXVAL 255\n"
                                             "TUPLTYPE RGB_ALPHA\nENDHDR\n")
                                  .arg(rgba.width())
                                  .arg(rgba.height())
                                  .toLatin1();
    if (f.write(header) != header.size()) return false;
    for (int y = 0; y < rgba.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(rgba.constScanLine(y));
        const qint64 n = qint64(rgba.width()) * 4;
        if (f.write(row, n) != n) return false;
    }
    return true;
}

bool WritePgm(const QString& fileName, int width, int height, const unsigned char* bytes) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray header = QStringLiteral("P5\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    // Widened before multiplying, so a large picture's size does not overflow int.
    const qint64 n = qint64(width) * height;
    return f.write(header) == header.size() &&
           f.write(reinterpret_cast<const char*>(bytes), n) == n;
}

QString FrameFileName(const QString& prefix, int index, const char* suffix) {
    // Pads to three digits: index 7 gives 007, while 1000 keeps all four.
    return QStringLiteral("%1-%2.%3").arg(prefix).arg(index, 3, 10, QChar('0')).arg(suffix);
}

int ReportError(const std::string& text) {
    std::printf("{\"error\": %s}\n", JsonString(text).c_str());
    // Flushed so that the JSON line goes out before the text on stderr.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

std::string SetColourTarget(const QString& target) {
    if (target.isEmpty()) return colour::SetDisplay(false);
    if (target == QLatin1String("srgb")) return colour::SetDisplay(true);
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) return "Cannot read the profile " + target.toStdString();
    // Reads one byte past the limit, so an oversized profile still shows as too long instead of
    // being cut to exactly the limit.
    const std::string why =
        colour::SetDisplay(true, file.read(qint64(colour::kMaxProfileBytes) + 1));
    return why.empty() ? why : "Unusable profile " + target.toStdString() + ": " + why;
}

} // namespace orbelin::decode
