#pragma once
// Files whose names are bytes that are not UTF-8. Qt's file classes cannot name them, so tests
// make, read and clear them through the standard library, which takes a name's bytes as they are.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orbelin::testing {

inline std::filesystem::path pathOfBytes(const QByteArray& bytes) {
    return std::filesystem::path(bytes.toStdString());
}

// The folder's bytes, a separator and the name's bytes.
inline QByteArray bytesIn(const QString& folder, const QByteArray& name) {
    return QFile::encodeName(folder) + '/' + name;
}

inline bool existsAtBytes(const QByteArray& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(pathOfBytes(path), error));
}

inline void writeAtBytes(const QByteArray& path, const QByteArray& content) {
    std::ofstream out(pathOfBytes(path), std::ios::binary);
    out.write(content.constData(), std::streamsize(content.size()));
    EXPECT_TRUE(out.good()) << path.toHex().constData();
}

inline QByteArray readAtBytes(const QByteArray& path) {
    std::ifstream in(pathOfBytes(path), std::ios::binary);
    if (!in) return QByteArrayLiteral("<missing>");
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(all);
}

// Gives a file made under a UTF-8 name its byte name.
inline void renameToBytes(const QString& from, const QByteArray& to) {
    std::error_code error;
    std::filesystem::rename(pathOfBytes(QFile::encodeName(from)), pathOfBytes(to), error);
    EXPECT_FALSE(error) << error.message();
}

// Empties a folder that QTemporaryDir could not clear: call it before the folder goes.
inline void clearFolder(const QString& folder) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(pathOfBytes(QFile::encodeName(folder)), error))
        std::filesystem::remove_all(entry.path(), error);
}

} // namespace orbelin::testing
