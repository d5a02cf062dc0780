/*
 * Answers whether a domain is in a fixed list that is compiled into the program. The list is an
 * array of UTF-16 literals, which table() turns into a hash set at the first question and keeps
 * for the rest of the process. isPublicMailDomain() brings its argument into the form the entries
 * have (trimmed, lower case, no final dot) and then looks up the whole string. The set does not
 * change once built, so a domain gets the same answer throughout a run.
 */
#include "drafting/PublicMailDomains.h"

#include <QSet>
#include <QString>

namespace quorvane {

namespace {

// The one table. Lower case; one domain per entry.
constexpr const char16_t* publicDomains[] = {
    // Google
    u"gmail.com", u"googlemail.com",
    // Microsoft
    u"outlook.com", u"hotmail.com", u"live.com", u"msn.com", u"passport.com",
    u"hotmail.co.uk", u"hotmail.fr", u"hotmail.de", u"hotmail.it", u"hotmail.es", u"hotmail.nl", u"hotmail.be",
    u"hotmail.ca", u"hotmail.com.au", u"hotmail.com.br", u"hotmail.com.ar", u"hotmail.com.mx", u"hotmail.co.jp",
    u"hotmail.se", u"hotmail.no", u"hotmail.dk", u"hotmail.fi", u"hotmail.ch", u"hotmail.at", u"hotmail.gr",
    u"hotmail.co.in", u"hotmail.co.za", u"hotmail.co.nz", u"hotmail.ie",
    u"outlook.de", u"outlook.fr", u"outlook.it", u"outlook.es", u"outlook.co.uk", u"outlook.com.au",
    u"outlook.com.br", u"outlook.jp", u"outlook.in", u"outlook.be", u"outlook.nl", u"outlook.at", u"outlook.ie",
    u"outlook.sa", u"outlook.cl", u"outlook.com.ar", u"outlook.com.tr", u"outlook.kr", u"outlook.ph",
    u"live.co.uk", u"live.fr", u"live.de", u"live.it", u"live.nl", u"live.be", u"live.ca", u"live.com.au",
    u"live.com.mx", u"live.com.ar", u"live.se", u"live.no", u"live.dk", u"live.cl", u"live.jp", u"live.ie",
    u"live.at", u"live.ch", u"live.in", u"live.cn", u"windowslive.com",
    // Yahoo and AOL
    u"yahoo.com", u"ymail.com", u"rocketmail.com", u"yahoo.co.uk", u"yahoo.fr", u"yahoo.de", u"yahoo.it",
    u"yahoo.es", u"yahoo.ca", u"yahoo.com.au", u"yahoo.com.br", u"yahoo.com.ar", u"yahoo.com.mx",
    u"yahoo.co.jp", u"yahoo.co.in", u"yahoo.in", u"yahoo.co.id", u"yahoo.com.sg", u"yahoo.com.hk",
    u"yahoo.com.tw", u"yahoo.com.ph", u"yahoo.com.vn", u"yahoo.co.nz", u"yahoo.co.za", u"yahoo.ie",
    u"yahoo.gr", u"yahoo.se", u"yahoo.no", u"yahoo.dk", u"yahoo.fi", u"yahoo.nl", u"yahoo.be", u"yahoo.at",
    u"yahoo.ch", u"yahoo.pl", u"yahoo.ro", u"yahoo.co.th", u"yahoo.com.my", u"yahoo.com.tr",
    u"aol.com", u"aim.com", u"aol.co.uk", u"aol.fr", u"aol.de", u"love.com", u"verizon.net",
    // Apple
    u"icloud.com", u"me.com", u"mac.com",
    // Privacy-minded and independent providers
    u"proton.me", u"protonmail.com", u"protonmail.ch", u"pm.me", u"tutanota.com", u"tutanota.de",
    u"tuta.io", u"tutamail.com", u"tuta.com", u"mailbox.org", u"posteo.de", u"posteo.net", u"fastmail.com",
    u"fastmail.fm", u"hey.com", u"zoho.com", u"zohomail.com", u"zohomail.eu", u"gmx.com", u"gmx.net",
    u"gmx.de", u"gmx.at", u"gmx.ch", u"gmx.fr", u"gmx.co.uk", u"gmx.us", u"mail.com", u"email.com",
    u"usa.com", u"inbox.com", u"hushmail.com", u"runbox.com", u"disroot.org", u"riseup.net",
    u"startmail.com", u"countermail.com", u"yandex.com", u"yandex.ru", u"ya.ru", u"yandex.ua", u"yandex.by",
    u"yandex.kz", u"mail.ru", u"inbox.ru", u"list.ru", u"bk.ru", u"rambler.ru",
    // Germany, Austria, Switzerland
    u"web.de", u"t-online.de", u"freenet.de", u"arcor.de", u"online.de", u"vodafone.de", u"o2online.de",
    u"1und1.de", u"kabelmail.de", u"ewe.net", u"aon.at", u"chello.at", u"a1.net", u"bluewin.ch",
    u"gmx.li", u"hispeed.ch", u"sunrise.ch",
    // France, Belgium
    u"orange.fr", u"wanadoo.fr", u"free.fr", u"sfr.fr", u"neuf.fr", u"laposte.net", u"bbox.fr", u"club-internet.fr",
    u"numericable.fr", u"aliceadsl.fr", u"skynet.be", u"telenet.be", u"proximus.be", u"voo.be",
    // Italy, Spain, Portugal
    u"libero.it", u"virgilio.it", u"tiscali.it", u"alice.it", u"tim.it", u"tin.it", u"fastwebnet.it",
    u"email.it", u"inwind.it", u"iol.it", u"telefonica.net", u"movistar.es", u"terra.es", u"ono.com",
    u"sapo.pt", u"netcabo.pt", u"clix.pt",
    // Netherlands, Nordics, Poland, Czechia
    u"ziggo.nl", u"kpnmail.nl", u"planet.nl", u"home.nl", u"xs4all.nl", u"hetnet.nl", u"casema.nl",
    u"telia.se", u"comhem.se", u"bredband.net", u"online.no", u"getmail.no",
    u"tele2.se", u"jubii.dk", u"mail.dk", u"stofanet.dk", u"elisanet.fi", u"kolumbus.fi", u"saunalahti.fi",
    u"wp.pl", u"o2.pl", u"onet.pl", u"op.pl", u"interia.pl", u"poczta.onet.pl", u"seznam.cz", u"centrum.cz",
    u"email.cz", u"atlas.cz", u"azet.sk", u"centrum.sk",
    // United Kingdom, Ireland
    u"btinternet.com", u"btopenworld.com", u"sky.com", u"talktalk.net", u"tiscali.co.uk", u"virginmedia.com",
    u"ntlworld.com", u"blueyonder.co.uk", u"plus.com", u"eircom.net",
    // North America
    u"comcast.net", u"xfinity.com", u"att.net", u"sbcglobal.net", u"bellsouth.net", u"charter.net",
    u"cox.net", u"earthlink.net", u"optonline.net", u"frontier.com", u"frontiernet.net", u"windstream.net",
    u"centurylink.net", u"q.com", u"roadrunner.com", u"rr.com", u"twc.com", u"spectrum.net", u"juno.com",
    u"netzero.net", u"netzero.com", u"shaw.ca", u"rogers.com", u"sympatico.ca", u"bell.net", u"telus.net",
    u"videotron.ca", u"cogeco.ca",
    // Latin America
    u"uol.com.br", u"bol.com.br", u"terra.com.br", u"ig.com.br", u"globo.com", u"oi.com.br",
    u"prodigy.net.mx", u"terra.com.mx", u"speedy.com.ar", u"fibertel.com.ar", u"arnet.com.ar",
    // Asia and Oceania
    u"qq.com", u"163.com", u"126.com", u"yeah.net", u"sina.com", u"sina.cn", u"sohu.com", u"aliyun.com",
    u"139.com", u"foxmail.com", u"naver.com", u"hanmail.net", u"daum.net", u"nate.com", u"kakao.com",
    u"docomo.ne.jp", u"ezweb.ne.jp", u"softbank.ne.jp", u"i.softbank.jp", u"nifty.com",
    u"biglobe.ne.jp", u"ocn.ne.jp", u"so-net.ne.jp", u"rediffmail.com", u"bigpond.com",
    u"bigpond.net.au", u"optusnet.com.au", u"iinet.net.au", u"tpg.com.au", u"internode.on.net",
    u"xtra.co.nz", u"orcon.net.nz", u"singnet.com.sg", u"pacific.net.sg", u"netvigator.com",
    // Other large free services
    u"mail.ua", u"ukr.net", u"i.ua", u"abv.bg", u"mail.bg", u"freemail.hu", u"citromail.hu", u"net.hr",
    u"t-com.hr", u"siol.net", u"inbox.lv", u"inbox.lt", u"mail.ee", u"walla.co.il", u"walla.com",
    u"mynet.com", u"gawab.com", u"lycos.com", u"excite.com", u"mail2world.com",
};

// Gives the lookup set by reference, so a question costs one hash lookup and not a walk over the
// array. Because the set lives inside the function, it is built when first needed and does not
// depend on the order in which globals of different source files are initialised.
const QSet<QString>& table()
{
    // The language runs this initialiser once, even when several threads arrive together; the
    // others wait for it. Afterwards the set is const, so concurrent lookups need no lock.
    static const QSet<QString> set = [] {
        QSet<QString> s;
        // An entry goes in exactly as written. It must therefore already have the form that
        // isPublicMailDomain() gives its argument: one with a capital or a final dot would never
        // be found. An entry listed twice does no harm, since the set keeps one.
        for (const char16_t* domain : publicDomains)
            s.insert(QString::fromUtf16(domain));
        return s;
    }();
    return set;
}

} // namespace

// Expects the bare domain, the part after the @; a full address matches nothing. Subdomains are
// not reduced to their parent: "mail.gmail.com" gives false although "gmail.com" gives true. An
// empty view also gives false.
bool isPublicMailDomain(QStringView domain)
{
    QString lower = domain.trimmed().toString().toLower();
    // A fully qualified name's trailing dot names the same domain.
    if (lower.endsWith(u'.'))
        lower.chop(1);
    // The comparison is on the whole string, so a company domain that merely ends in or contains a
    // listed name is not taken for a public one.
    return table().contains(lower);
}

} // namespace quorvane
