#include "text/Sha256.h"

#include <QByteArrayView>
#include <QCryptographicHash>

namespace text {

// Qt Core's, which every build has (the Windows command line too, where there is no OpenSSL).
std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace text
