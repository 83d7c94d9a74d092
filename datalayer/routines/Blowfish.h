#pragma once
// Blowfish (64-bit blocks, keys of 1 to 56 bytes), encryption only: the
// system keeps it solely to recognise passwords stored in the older
// reversible form, which are verified by enciphering the typed text again.

#include <QByteArray>
#include <QtGlobal>

#include <array>

namespace tdv::data {

class Blowfish {
public:
    static constexpr int BlockSize = 8;
    static constexpr int MaxKeyLength = 56;

    // Throws std::invalid_argument for an empty key or one longer than 56 bytes.
    explicit Blowfish(const QByteArray &key);

    // Enciphers one block given as its two 32-bit halves.
    void encrypt(quint32 &left, quint32 &right) const;

    // One 8-byte block, each half read and written with its most significant
    // byte first (the byte order of the published test vectors).
    QByteArray encryptBlockBigEndian(const QByteArray &block) const;
    // The same with each half in little-endian byte order.
    QByteArray encryptBlockLittleEndian(const QByteArray &block) const;

    // Electronic codebook over `data` with halves in little-endian order: every
    // whole 8-byte block, then always one closing block holding the 0 to 7
    // bytes left over, zero-filled, whose last byte is the number of bytes
    // left over.
    QByteArray encryptWithLengthBlock(const QByteArray &data) const;

private:
    quint32 f(quint32 x) const;

    std::array<quint32, 18> p_;
    std::array<std::array<quint32, 256>, 4> s_;
};

} // namespace tdv::data
