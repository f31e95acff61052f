/*
 * Reads Admin.ini into a Settings value, with a default for anything missing or unusable.
 * decodeIni turns the file's bytes into text, IniFile parses sections and key=value pairs once in
 * its constructor, and Settings::load pulls each key through typed lookups (text, integer, real)
 * that fall back to the field's current default, then replaces out-of-range values and collects
 * warnings in avisos. settings() and currentUserName() hold process-wide values that stay at their
 * defaults until something assigns them.
 */
#include "core/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <cmath>
#include <optional>

namespace cr {

namespace {

// Shops edit Admin.ini with Notepad: either UTF-8 or Windows-1252.
QString decodeIni(QByteArray bytes) {
    // A UTF-8 byte order mark is dropped before decoding, so it never reaches the first section
    // name.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Any invalid UTF-8 sequence sends the whole file to the single-byte path; text that is valid
    // UTF-8 is always taken as UTF-8.
    if (!utf8.hasError()) return text;

    // Windows-1252 is Latin-1 except for these code points in 0x80..0x9F.
    static const char16_t k1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Each byte becomes exactly one UTF-16 unit, so the text is as long as the byte array; bytes
    // below 0x80 and from 0xA0 up keep their own value.
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? k1252[b - 0x80] : char16_t(b));
    }
    return text;
}

// Sections and keys in file order; names compare case-insensitively and the
// first occurrence wins, as with the Windows profile API.
class IniFile {
public:
    explicit IniFile(const QString &path) {
        QFile f(path);
        // An unreadable file leaves readable false and no sections, so every lookup returns its
        // default.
        if (!f.open(QIODevice::ReadOnly)) return;
        readable = true;
        QString text = decodeIni(f.readAll());
        // Together with the skipped empty parts below, CRLF's doubled break yields no extra line.
        text.replace(u'\r', u'\n');  // CRLF, LF or a lone CR all end a line
        qsizetype current = -1;
        for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
            if (line.startsWith(u'[')) {
                const qsizetype close = line.indexOf(u']');
                // Without a closing bracket the rest of the line is the name; "[Pix ]" names the
                // section "Pix".
                const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString();
                // A section seen again is reopened, not duplicated: its later keys are appended
                // after the earlier ones and lose to them in value().
                current = find(name);
                if (current < 0) {
                    current = sections_.size();
                    sections_.append({name, {}});
                }
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            // Key lines before any section, lines without '=' and lines starting with '=' are
            // skipped; only the first '=' splits, so a value may contain more.
            if (current < 0 || eq <= 0) continue;
            sections_[current].entries.append(
                {line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString()});
        }
    }

    std::optional<QString> value(const QString &section, const QString &key) const {
        const qsizetype s = find(section);
        if (s < 0) return std::nullopt;
        // First match wins, keys compared case-insensitively.
        for (const auto &[k, v] : sections_[s].entries)
            if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
        return std::nullopt;
    }

    QString text(const QString &section, const QString &key, const QString &def) const {
        return value(section, key).value_or(def);
    }

    int integer(const QString &section, const QString &key, int def) const {
        const auto v = value(section, key);
        if (!v) return def;
        bool ok = false;
        // Base 10 only, and the whole value must parse: "60s" or "0x3C" give the default.
        const int n = v->toInt(&ok, 10);
        return ok ? n : def;
    }

    // Decimal comma, no thousands separators, optional exponent: "0,33",
    // "-1,5E2". "0.33" is not a number here and gives the default.
    double real(const QString &section, const QString &key, double def) const {
        const auto v = value(section, key);
        if (!v || v->contains(u'.')) return def;
        QString t = *v;
        t.replace(u',', u'.');
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok && std::isfinite(d) ? d : def;
    }

    bool readable = false;

private:
    struct Section {
        QString name;
        QList<std::pair<QString, QString>> entries;
    };

    qsizetype find(const QString &name) const {
        for (qsizetype i = 0; i < sections_.size(); ++i)
            if (sections_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    QList<Section> sections_;
};

// The late fee (capped at the consumer credit's 2 %) and the grace period;
// a value that cannot be used gives 0 and a warning.
void readLateCharges(const IniFile &ini, Settings &s) {
    const QString local = QStringLiteral("LOCAL");
    if (const auto v = ini.value(local, QStringLiteral("MULTARECEBER")); v && !v->isEmpty()) {
        // -1 marks failure: unparsable text and any negative percentage both reach the warning and
        // keep 0.
        const double m = ini.real(local, QStringLiteral("MULTARECEBER"), -1);
        if (m < 0) {
            s.avisos << QStringLiteral(
                "[LOCAL] MULTARECEBER em Admin.ini não é um percentual válido; será usada 0%.");
        } else if (m > 2) {
            // "2,5" is read as 2.5, stored as 2, and the warning shows 2,5 with the comma
            // restored.
            s.multaReceber = 2;
            s.avisos << QStringLiteral(
                            "A multa de %1% em Admin.ini passa do limite de 2% do Código de "
                            "Defesa do Consumidor; será usada 2%.")
                            .arg(QString::number(m, 'g', 15).replace(u'.', u','));
        } else {
            s.multaReceber = m;
        }
    }
    if (const auto v = ini.value(local, QStringLiteral("CARENCIARECEBER")); v && !v->isEmpty()) {
        bool ok = false;
        const int n = v->toInt(&ok, 10);
        // Negative or non-numeric days keep 0 and add a warning.
        if (ok && n >= 0)
            s.carenciaReceber = n;
        else
            s.avisos << QStringLiteral(
                "[LOCAL] CARENCIARECEBER em Admin.ini não é um número de dias válido; será "
                "usada 0.");
    }
}

}  // namespace

Settings Settings::load(const QString &iniPath) {
    const IniFile ini(iniPath);
    Settings s;
    const QString local = QStringLiteral("LOCAL");
    s.porta = ini.integer(local, QStringLiteral("PORTA"), s.porta);
    s.servidor = ini.text(local, QStringLiteral("SERVIDOR"), s.servidor);
    s.banco = ini.text(local, QStringLiteral("BANCO"), s.banco);
    s.jurosDia = ini.real(local, QStringLiteral("JUROSDIA"), s.jurosDia);
    readLateCharges(ini, s);
    s.senhaReceber = ini.text(local, QStringLiteral("SENHARECEBER"), s.senhaReceber);
    s.filtroRelatorioFiscal =
        ini.text(local, QStringLiteral("FILTRORELATORIOFISCAL"), s.filtroRelatorioFiscal);
    s.troco = ini.real(local, QStringLiteral("TROCO"), s.troco);
    s.senhaCaixa = ini.text(local, QStringLiteral("SENHACAIXA"), s.senhaCaixa);
    s.tempoLimite = ini.integer(local, QStringLiteral("TEMPOLIMITE"), s.tempoLimite);
    // Zero or negative falls back to 60; for diasEstorno below, 0 is accepted and only negatives
    // become 30.
    if (s.tempoLimite <= 0) s.tempoLimite = 60;
    s.diasEstorno = ini.integer(local, QStringLiteral("DIASESTORNO"), s.diasEstorno);
    s.impressoraMatricial =
        ini.text(local, QStringLiteral("IMPRESSORAMATRICIAL"), s.impressoraMatricial).trimmed();
    if (s.diasEstorno < 0) s.diasEstorno = 30;
    s.usuarioBanco = ini.text(local, QStringLiteral("USUARIOBANCO"), QString());
    // Presence is recorded apart, so an empty SENHABANCO differs from a missing one.
    if (const auto pw = ini.value(local, QStringLiteral("SENHABANCO"))) {
        s.senhaBanco = *pw;
        s.senhaBancoSet = true;
    }
    const QString tls = ini.text(local, QStringLiteral("TLSBANCO"), QString()).trimmed();
    s.tlsBanco = tls == u"1";
    // Only empty, "0" or "1" count as valid; "yes" leaves TLS off and marks the setting invalid.
    s.tlsBancoValido = tls.isEmpty() || tls == u"0" || tls == u"1";
    s.certificadosBanco = ini.text(local, QStringLiteral("CERTIFICADOSBANCO"), QString());
    // Resolved against the ini file's folder, not the working directory: "certs/ca.pem" beside
    // /opt/app/Admin.ini becomes /opt/app/certs/ca.pem.
    if (!s.certificadosBanco.isEmpty() && QFileInfo(s.certificadosBanco).isRelative())
        s.certificadosBanco = QFileInfo(iniPath).absoluteDir().filePath(s.certificadosBanco);

    const QString loja = QStringLiteral("LOJA");
    s.lojaPorta = ini.integer(loja, QStringLiteral("PORTA"), s.lojaPorta);
    s.lojaServidor = ini.text(loja, QStringLiteral("SERVIDOR"), s.lojaServidor);
    s.lojaBanco = ini.text(loja, QStringLiteral("BANCO"), s.lojaBanco);

    s.naoHabilitado01 =
        ini.text(QStringLiteral("GERAL"), QStringLiteral("NAOHABILITADO01"), s.naoHabilitado01);

    const QString email = QStringLiteral("EMAIL");
    Settings::Email &e = s.email;
    e.servidor = ini.text(email, QStringLiteral("SERVIDOR"), e.servidor);
    e.porta = ini.integer(email, QStringLiteral("PORTA"), e.porta);
    // A port outside 1..65535 falls back to 465.
    if (e.porta <= 0 || e.porta > 65535) e.porta = 465;
    e.usuario = ini.text(email, QStringLiteral("USUARIO"), e.usuario);
    e.senha = ini.text(email, QStringLiteral("SENHA"), e.senha);
    e.remetente = ini.text(email, QStringLiteral("REMETENTE"), e.remetente);
    e.nomeRemetente = ini.text(email, QStringLiteral("NOMEREMETENTE"), e.nomeRemetente);
    e.destinatario = ini.text(email, QStringLiteral("DESTINATARIO"), e.destinatario);
    e.nomeDestinatario = ini.text(email, QStringLiteral("NOMEDESTINATARIO"), e.nomeDestinatario);
    e.certificados = ini.text(email, QStringLiteral("CERTIFICADOS"), e.certificados);
    // A relative file name is taken from the folder of Admin.ini.
    if (!e.certificados.isEmpty() && QFileInfo(e.certificados).isRelative())
        e.certificados = QFileInfo(iniPath).absoluteDir().filePath(e.certificados);
    e.tempoLimite = ini.integer(email, QStringLiteral("TEMPOLIMITE"), e.tempoLimite);
    if (e.tempoLimite <= 0) e.tempoLimite = 30;

    const QString pixSection = QStringLiteral("PIX");
    // Trimmed here, so a key of only spaces reaches the PIX code as empty and produces no QR
    // codes.
    s.pix.chave = ini.text(pixSection, QStringLiteral("CHAVE"), {}).trimmed();
    s.pix.nomeBeneficiario = ini.text(pixSection, QStringLiteral("NOMEBENEFICIARIO"), {}).trimmed();
    s.pix.cidade = ini.text(pixSection, QStringLiteral("CIDADE"), {}).trimmed();

    s.iniPath = iniPath;
    // Lets callers tell a missing or unreadable file from one that simply sets nothing.
    s.iniReadable = ini.readable;
    return s;
}

QString Settings::defaultIniPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Admin.ini");
}

Settings &settings() {
    // Default-constructed on first call; the run's values appear only after a Settings::load
    // result is assigned through this reference.
    static Settings s;
    return s;
}

QString &currentUserName() {
    // Empty until assigned through the returned reference.
    static QString name;
    return name;
}

}  // namespace cr
