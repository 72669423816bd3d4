/*
 * Checks that raw stream bytes become floats between -1 and 1, however the chunks cut them.
 */
#include "mic/StationPCMDecoder.h"

#include <gtest/gtest.h>

// Each sample is a signed 32-bit number, lowest byte first, divided by 2^31: 00000040 is 2^30 and
// gives 0.5.
TEST(StationPCMDecoder, FullScaleIsTwoToThe31LittleEndian)
{
    const struct {
        QByteArray bytes;
        float sample;
    } cases[] = {
        {QByteArray::fromHex("00000080"), -1.0f},
        {QByteArray::fromHex("ffffff7f"), 1.0f}, // the float nearest 2147483647 / 2^31
        {QByteArray::fromHex("00000040"), 0.5f},
        {QByteArray::fromHex("00000000"), 0.0f},
        {QByteArray::fromHex("ffffffff"), float(-1.0 / 2147483648.0)},
    };
    for (const auto& c : cases) {
        StationPCMDecoder d;
        const QList<float> samples = d.decode(c.bytes);
        ASSERT_EQ(samples.size(), 1) << c.bytes.toHex().constData();
        EXPECT_EQ(samples[0], c.sample) << c.bytes.toHex().constData();
        EXPECT_TRUE(d.leftover.isEmpty());
    }
}

// The two bytes left over join the next two as 0000 00c0, which is -2^30, or -0.5; forgetting them
// would shift every later sample.
TEST(StationPCMDecoder, ASampleSplitAcrossChunksWaitsForItsRest)
{
    StationPCMDecoder d;
    EXPECT_EQ(d.decode(QByteArray::fromHex("000000400000")), QList<float>{0.5f});
    EXPECT_EQ(d.leftover, QByteArray::fromHex("0000"));
    EXPECT_EQ(d.decode(QByteArray::fromHex("00c0")), QList<float>{-0.5f});
    EXPECT_TRUE(d.leftover.isEmpty());

    // Byte by byte: nothing until the fourth.
    for (char b : QByteArray::fromHex("000000"))
        EXPECT_TRUE(d.decode(QByteArray(1, b)).isEmpty());
    EXPECT_EQ(d.leftover.size(), 3);
    // The fourth byte completes 00000080, the lowest value, -2^31.
    EXPECT_EQ(d.decode(QByteArray::fromHex("80")), QList<float>{-1.0f});
}
