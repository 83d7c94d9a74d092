/*
 * Test helpers that write a file, creating its folders first, and read one back whole.
 */
#pragma once
// Small file helpers of the backup tests.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure the fatal assertion only returns from this helper, so the calling test goes on
    // running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
