// The password cipher: Blowfish against the published test vectors, and the
// block, padding and encoding rule of the older stored password form.
#include "datamodule_fixture.h"

#include "datalayer/routines/Blowfish.h"

using tdv::data::Blowfish;

namespace {

// Turns the hex literals of the tables into raw bytes for keys and blocks.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Eric Young's vectors for 8-byte keys (key, clear text, cipher text), with
// each 32-bit half read most significant byte first.
struct Vector {
    const char *key;
    const char *clear;
    const char *cipher;
};
// Each field holds eight bytes written as sixteen hex digits.
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Each 4-byte half in the other byte order.
QByteArray swapHalves(const QByteArray &block)
{
    // Expects an eight-byte block and reverses each four-byte half, so 01234567 89ABCDEF becomes
    // 67452301 EFCDAB89.
    QByteArray out = block;
    std::reverse(out.begin(), out.begin() + 4);
    std::reverse(out.begin() + 4, out.end());
    return out;
}

// The big-endian result is checked as uppercase hex text against the table. The little-endian form
// is checked by swapping both the input and the expected result.
TEST(Blowfish, PublishedVectors)
{
    for (const Vector &v : kVectors) {
        SCOPED_TRACE(v.key);
        SCOPED_TRACE(v.clear);
        const Blowfish bf(hex(v.key));
        EXPECT_EQ(bf.encryptBlockBigEndian(hex(v.clear)).toHex().toUpper(), QByteArray(v.cipher));
        // The little-endian form is the same cipher on halves read the other way.
        EXPECT_EQ(bf.encryptBlockLittleEndian(swapHalves(hex(v.clear))), swapHalves(hex(v.cipher)));
    }
}

// A key must be 1 to 56 bytes long, so 0 and 57 throw while 56 is accepted. With a valid key, a
// seven-byte block also throws.
TEST(Blowfish, RefusesKeysOutsideOneToFiftySixBytes)
{
    EXPECT_THROW(Blowfish{QByteArray()}, std::invalid_argument);
    EXPECT_THROW(Blowfish{QByteArray(57, 'k')}, std::invalid_argument);
    EXPECT_NO_THROW(Blowfish{QByteArray(56, 'k')});
    EXPECT_THROW(Blowfish(QByteArray(8, '\0')).encryptBlockBigEndian(QByteArray(7, '\0')),
                 std::invalid_argument);
}

class OldPasswordForm : public DataModuleTest {};

TEST_F(OldPasswordForm, BlocksPaddingAndEncoding)
{
    TDataModule1 m;
    // The key of sixteen zero bytes schedules exactly as the eight-byte zero
    // key of the first vector: an all-zero closing block enciphers to
    // 4EF99745 6198DD78, written here in little-endian halves.
    const QByteArray zeroBlock = hex("4597F94E78DD9861");
    const Blowfish zero(QByteArray(16, '\0'));

    // Every plain text of length L gives L / 8 full blocks plus one closing block. So 0 to 7
    // characters give 1 block, 8 to 15 give 2, and 16 gives 3.
    struct Case {
        const char *plain;
        int blocks;
    };
    const Case cases[] = {
        {"", 1}, {"a", 1}, {"abcdefg", 1}, {"abcdefgh", 2}, {"abcdefghijklmno", 2}, {"abcdefghijklmnop", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        const QString cipher = m.EncryptPassword(QString::fromLatin1(c.plain));
        // The Base64 text stays on one line with no breaks.
        EXPECT_FALSE(cipher.contains(QLatin1Char('\n')));
        const QByteArray bytes =
            QByteArray::fromBase64(cipher.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_EQ(bytes.size(), 8 * c.blocks);
        EXPECT_EQ(QByteArray(bytes.toBase64()), cipher.toLatin1()); // standard alphabet, '=' padding
        // Rebuilds the closing block: the leftover bytes, then zero padding, with the last byte
        // holding the leftover count. For "a" this is 'a', six zeros and 1. For fifteen
        // characters, "ijklmno" fills seven bytes and the count 7 goes in the eighth.
        const int rest = int(qstrlen(c.plain)) % 8;
        QByteArray closing = QByteArray(c.plain).right(rest) + QByteArray(8 - rest, '\0');
        closing[7] = char(rest);
        EXPECT_EQ(bytes.right(8), zero.encryptBlockLittleEndian(closing));
        // When the length is a multiple of eight, the closing block is all zero bytes, count
        // included, so it must equal the known block.
        if (rest == 0)
            EXPECT_EQ(bytes.right(8), zeroBlock);
    }

    // A null QString encrypts the same way as the empty text: a single closing block.
    const QString empty = m.EncryptPassword(QString());
    EXPECT_EQ(empty, QString::fromLatin1(zeroBlock.toBase64()));
}

TEST_F(OldPasswordForm, TextIsReadAsWindows1252AndOnlyVerified)
{
    TDataModule1 m;
    // The text is converted to Windows-1252 before it is enciphered, so these three characters
    // fill one block with a count of 3.
    const QString euro = m.EncryptPassword(QStringLiteral("€té"));
    const Blowfish zero(QByteArray(16, '\0'));
    const QByteArray block = hex("8074E90000000003"); // € is 0x80, é 0xE9 in Windows-1252
    EXPECT_EQ(euro, QString::fromLatin1(zero.encryptBlockLittleEndian(block).toBase64()));

    // Verification accepts the exact text and rejects a single changed accent. It also rejects an
    // empty text checked against an empty stored form.
    EXPECT_TRUE(m.MatchesOldPassword(QStringLiteral("€té"), euro));
    EXPECT_FALSE(m.MatchesOldPassword(QStringLiteral("€tê"), euro));
    EXPECT_FALSE(m.MatchesOldPassword(QString(), QString()));
}

} // namespace
