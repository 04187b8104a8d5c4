// The texts of electronic-signature checks: the names of the hash algorithms, and for each
// outcome of a check a short title and a longer explanation.
#pragma once

#include <array>

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr std::array<StringView, 4> XmlSigHashAlgorithmNames = {u"SHA1", u"SHA256", u"SHA384", u"SHA512"};

// For each of the eight outcomes of a signature check, its title and its explanation.
inline constexpr std::array<StringView, 8> XmlSigCheckTitles = {
    u"Podpis je platný",
    u"Podpis je neplatný",
    u"Nepodarilo se overiť identitu autora",
    u"Podpis nie je možné overiť",
    u"Podpis nie je možné overiť",
    u"Dokument neobsahuje žiadny podpis",
    u"Podpis je neplatný",
    u"Nepodarilo sa však stiahnuť zoznam odvolaných certifikátov."};

// The seventh takes the address of the revocation list and the date of revocation.
inline constexpr std::array<StringView, 8> XmlSigCheckExplanations = {
    u"Dokument nebol od podpísania zmenený a certifikát autora je platný.",
    u"Dokument bol od podpísania zmenený alebo podpis nezodpovedá jeho obsahu.",
    u"Certifikát autora nepochádza od dôveryhodnej certifikačnej autority.",
    u"Podpis nie je možné overiť, pretože chýba certifikát autora.",
    u"Podpis nie je možné overiť, pretože certifikát autora nie je platný.",
    u"Dokument neobsahuje elektronický podpis.",
    u"Certifikát bol nájdený v zozname odvolaných certifikátov na adrese: %s s dátumom odvolania %s.",
    u"Podpis je platný, ale platnosť certifikátu autora nebolo možné overiť voči zoznamu odvolaných certifikátov."};

}  // namespace kx
