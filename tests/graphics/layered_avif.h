#pragma once
// A layered AVIF: one picture coded by libaom as two spatial layers of one temporal unit
// (avifenc of this libavif makes none), in a container written here by hand: the item's
// properties say its layers' sizes (a1lx), that any layer may be shown (lsel 0xFFFF) and
// which operating point to decode (a1op, essential).

#include <QByteArray>
#include <QImage>

#include <aom/aom_encoder.h>
#include <aom/aomcx.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace orbelin::testing {

namespace layered {

inline void put(QByteArray& to, quint64 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        to.append(char((value >> (8 * i)) & 0xFF));
}

// A box, or a full box when version >= 0.
inline QByteArray box(const char* type, const QByteArray& body, int version = -1) {
    QByteArray b;
    put(b, quint64(8 + (version >= 0 ? 4 : 0) + body.size()), 4);
    b.append(type, 4);
    if (version >= 0) put(b, quint64(version) << 24, 4);
    return b + body;
}

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace layered

// The picture's luma (8-bit, 4:2:0 with grey chroma), spatial layer 0 at poor quality and
// layer 1 at high quality; operatingPoint goes into a1op.
inline QByteArray layeredAvif(const QImage& grey, int operatingPoint = 0) {
    using namespace layered;
    const int w = grey.width(), h = grey.height();
    aom_codec_iface_t* iface = aom_codec_av1_cx();
    aom_codec_enc_cfg_t cfg;
    aom_codec_enc_config_default(iface, &cfg, AOM_USAGE_GOOD_QUALITY);
    cfg.g_w = unsigned(w);
    cfg.g_h = unsigned(h);
    cfg.g_lag_in_frames = 0;
    cfg.g_limit = 1;
    cfg.g_threads = 1;
    cfg.rc_end_usage = AOM_Q;
    aom_codec_ctx_t codec;
    if (aom_codec_enc_init(&codec, iface, &cfg, 0) != AOM_CODEC_OK) {
        ADD_FAILURE() << "libaom cannot encode";
        return {};
    }
    aom_codec_control(&codec, AOME_SET_CPUUSED, 9);
    aom_codec_control(&codec, AOME_SET_NUMBER_SPATIAL_LAYERS, 2);
    aom_svc_params_t svc{};
    svc.number_spatial_layers = 2;
    svc.number_temporal_layers = 1;
    svc.min_quantizers[0] = 60;
    svc.max_quantizers[0] = 63;
    svc.max_quantizers[1] = 2;
    for (int i = 0; i < 2; ++i)
        svc.scaling_factor_num[i] = svc.scaling_factor_den[i] = 1;
    svc.framerate_factor[0] = 1;
    aom_codec_control(&codec, AV1E_SET_SVC_PARAMS, &svc);
    aom_image_t image;
    aom_img_alloc(&image, AOM_IMG_FMT_I420, unsigned(w), unsigned(h), 1);
    const QImage luma = grey.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.planes[0] + y * image.stride[0], luma.constScanLine(y), std::size_t(w));
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < (h + 1) / 2; ++y)
            std::memset(image.planes[plane] + y * image.stride[plane], 128, std::size_t(w + 1) / 2);
    QByteArray coded;
    int firstLayerBytes = 0;
    for (int layer = 0; layer < 2; ++layer) {
        aom_codec_control(&codec, AOME_SET_SPATIAL_LAYER_ID, layer);
        aom_codec_control(&codec, AOME_SET_CQ_LEVEL, layer == 0 ? 63 : 0);
        EXPECT_EQ(aom_codec_encode(&codec, &image, 0, 1, layer == 0 ? AOM_EFLAG_FORCE_KF : 0),
                  AOM_CODEC_OK);
        aom_codec_iter_t it = nullptr;
        while (const aom_codec_cx_pkt_t* packet = aom_codec_get_cx_data(&codec, &it))
            if (packet->kind == AOM_CODEC_CX_FRAME_PKT)
                coded.append(static_cast<const char*>(packet->data.frame.buf),
                             qsizetype(packet->data.frame.sz));
        if (layer == 0) firstLayerBytes = int(coded.size());
    }
    aom_img_free(&image);
    aom_codec_destroy(&codec);

    QByteArray ispe, a1lx, ipma, infe, iinf, pitm, hdlr;
    put(ispe, quint64(w), 4);
    put(ispe, quint64(h), 4);
    // Small layer sizes, the last layer's left out (it takes the rest).
    a1lx = bytes({0});
    put(a1lx, quint64(firstLayerBytes), 2);
    put(a1lx, 0, 4);
    const QByteArray properties =
        box("ispe", ispe, 0) + box("av1C", bytes({0x81, 0x00, 0x0C, 0x00})) +
        box("pixi", bytes({3, 8, 8, 8}), 0) + box("a1op", bytes({operatingPoint})) +
        box("lsel", bytes({0xFF, 0xFF})) + box("a1lx", a1lx);
    // Item 1: ispe, av1C (essential), pixi, a1op (essential), lsel (essential), a1lx.
    put(ipma, 1, 4);
    put(ipma, 1, 2);
    ipma += bytes({6, 1, 0x82, 3, 0x84, 0x85, 6});
    put(infe, 1, 2);
    put(infe, 0, 2);
    infe += QByteArray("av01", 5);
    put(iinf, 1, 2);
    put(pitm, 1, 2);
    put(hdlr, 0, 4);
    hdlr += QByteArray("pict") + QByteArray(13, '\0');
    const QByteArray ftyp = box("ftyp", QByteArray("avif\0\0\0\0avifmif1miaf", 20));
    auto meta = [&](quint64 offset) {
        QByteArray iloc = bytes({0x44, 0x00}); // 4-byte offsets and lengths, no base offset
        put(iloc, 1, 2);                       // one item
        put(iloc, 1, 2);                       // item 1
        put(iloc, 0, 2);                       // in this file
        put(iloc, 1, 2);                       // one extent
        put(iloc, offset, 4);
        put(iloc, quint64(coded.size()), 4);
        return box("meta",
                   box("hdlr", hdlr, 0) + box("pitm", pitm, 0) + box("iloc", iloc, 0) +
                       box("iinf", iinf + box("infe", infe, 2), 0) +
                       box("iprp", box("ipco", properties) + box("ipma", ipma, 0)),
                   0);
    };
    const quint64 offset = quint64(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(offset) + box("mdat", coded);
}

} // namespace orbelin::testing
