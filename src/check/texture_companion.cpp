/*
 * Merges the texture definitions of up to three WADs into the lumps of a new one, starting from
 * DOOM II's list. textureSource turns the raw lumps of a WAD into definitions that carry patch
 * names, since a patch number means something only beside its own PNAMES. texturesCompanion and
 * labelWad choose which definitions to add and hand them to a Builder, which holds the merged
 * list. Its finish comes last: it numbers the patches anew and writes the lumps. Findings gather
 * in the Builder's result along the way.
 */
#include "check/texture_companion.h"

#include "check/umapinfo.h"
#include "model/wad_records.h"

#include <map>
#include <set>

namespace lvlshift::check
{

namespace
{

// Texture and patch numbers are 16-bit in the engine's tables and in every SIDEDEF.
constexpr std::size_t engineNumberLimit = 32767;

// Compares size, patch names and patch origins, so two definitions from WADs with different PNAMES
// orders can still be equal. The texture names are not compared, as the caller has already matched
// them, and neither are masked, columnDirectory, stepDir and colormap.
bool sameDefinition(const NamedTexture& a, const NamedTexture& b)
{
    if (a.texture.width != b.texture.width || a.texture.height != b.texture.height ||
        a.patches != b.patches || a.texture.patches.size() != b.texture.patches.size())
    {
        return false;
    }
    // The sizes were compared above, and textureSource stores one name for each patch, so i is a
    // valid index into both patch lists.
    for (std::size_t i = 0; i < a.patches.size(); ++i)
    {
        if (a.texture.patches[i].originX != b.texture.patches[i].originX ||
            a.texture.patches[i].originY != b.texture.patches[i].originY)
        {
            return false;
        }
    }
    return true;
}

// The first definition of each name, in lump order: the engine's lookup finds no later one.
std::vector<const NamedTexture*> firstOfEachName(const TextureSource& source)
{
    // The pointers lead into source.textures, so the source must outlive the result and stay
    // unchanged while it is in use.
    std::vector<const NamedTexture*> first;
    std::set<std::string> seen;
    for (const auto& texture : source.textures)
    {
        if (seen.insert(texture.texture.name).second)
        {
            first.push_back(&texture);
        }
    }
    return first;
}

// Keeps the merged definitions in out_ and finds them by name through index_. Positions in out_
// never shift: append adds at the end and replace overwrites in place, so the indexes stay right.
// The WADs are held by pointer and reference and must outlive the Builder.
class Builder
{
public:
    Builder(const WadImage* wad, const WadImage& doomTwo, const WadImage* doomOne)
        : wad_(wad), doomTwo_(doomTwo), doomOne_(doomOne), base_(textureSource(doomTwo))
    {
        out_ = base_.textures;
        for (std::size_t i = 0; i < out_.size(); ++i)
        {
            // emplace leaves an existing key alone, so a name defined twice in DOOM II leads to
            // its first definition. The later one still stays in out_ and keeps its place in the
            // numbering.
            index_.emplace(out_[i].texture.name, i);
        }
        result.doomTwoTextures = static_cast<int>(out_.size());
    }

    bool defines(const std::string& name) const
    {
        return index_.count(name) != 0;
    }

    // The first patch of the definition that no loaded WAD nor the DOOM I IWAD holds.
    std::string missingPatch(const NamedTexture& texture) const
    {
        for (const auto& patch : texture.patches)
        {
            // Callers take an empty result to mean that nothing is missing. Either optional WAD
            // may be null: labelWad has no converted WAD, and texturesCompanion may have no DOOM I
            // IWAD.
            if (!(wad_ != nullptr && wad_->has(patch)) && !doomTwo_.has(patch) &&
                !(doomOne_ != nullptr && doomOne_->has(patch)))
            {
                return patch;
            }
        }
        return {};
    }

    // The name must not be defined yet: index_ would keep pointing at the older entry, and the new
    // one would never be found by name.
    void append(const NamedTexture& texture)
    {
        added_.insert(texture.patches.begin(), texture.patches.end());
        // The size before push_back is the index the new entry gets: with 428 entries the new one
        // is number 428.
        index_.emplace(texture.texture.name, out_.size());
        out_.push_back(texture);
        // Additions go to TEXTURE1 whatever lump they came from, so the flag of the source WAD is
        // dropped.
        out_.back().inTexture2 = false;
    }

    // The name must already be defined, or at() throws. The new definition takes the slot of the
    // old one, so the entries around it keep their order.
    void replace(const NamedTexture& texture)
    {
        added_.insert(texture.patches.begin(), texture.patches.end());
        auto& slot = out_[index_.at(texture.texture.name)];
        // Saved before the assignment overwrites it: the entry has to stay in the lump where DOOM
        // II has it, not move to the one the WAD used.
        const bool inTexture2 = slot.inTexture2;
        slot = texture;
        slot.inTexture2 = inTexture2;
    }

    // The reference points into out_, so a later append may invalidate it and a replace of the
    // same name changes what it shows.
    const NamedTexture& current(const std::string& name) const
    {
        return out_[index_.at(name)];
    }

    const TextureSource& base() const
    {
        return base_;
    }

    // The lumps: TEXTURE1, TEXTURE2 when asked, PNAMES (DOOM II's, then what the additions
    // need), then the patch lumps that only the DOOM I IWAD holds.
    void finish(bool withTexture2)
    {
        std::vector<std::string> patchNames = base_.patchNames;
        std::map<std::string, std::size_t> patchIndex;
        for (std::size_t i = 0; i < patchNames.size(); ++i)
        {
            // For a name listed twice in PNAMES the first index is kept.
            patchIndex.emplace(patchNames[i], i);
        }
        std::vector<Texture> texture1;
        std::vector<Texture> texture2;
        for (auto& named : out_)
        {
            Texture texture = named.texture;
            for (std::size_t p = 0; p < named.patches.size(); ++p)
            {
                // The size offered is the number a new name would get. With 350 names, an unknown
                // patch is entered as 350 and pushed to that very position; a known one gives back
                // the index it already has.
                const auto [at, added] = patchIndex.emplace(named.patches[p], patchNames.size());
                if (added)
                {
                    patchNames.push_back(named.patches[p]);
                }
                // The number read from the source lump belongs to another PNAMES, so it is
                // overwritten even when the definition itself is unchanged.
                texture.patches[p].patch = static_cast<std::int16_t>(at->second);
            }
            (named.inTexture2 && withTexture2 ? texture2 : texture1).push_back(std::move(texture));
        }
        // Checked before a lump is stored, so an oversized merge leaves result.lumps empty, and
        // patch numbers that did not fit 16 bits are dropped with the local lists.
        if (out_.size() > engineNumberLimit || patchNames.size() > engineNumberLimit)
        {
            result.problems.push_back("it would hold " + std::to_string(out_.size()) +
                                      " textures and " + std::to_string(patchNames.size()) +
                                      " patch names, more than the engine can number (32767)");
            result.loads = false;
            return;
        }
        result.lumps.push_back({"TEXTURE1", writeTextureLump(texture1)});
        if (withTexture2)
        {
            result.lumps.push_back({"TEXTURE2", writeTextureLump(texture2)});
        }
        result.lumps.push_back({"PNAMES", writePatchNames(patchNames)});
        for (const auto& patch : patchNames)
        {
            // Only patches that an added or replaced definition needs are candidates. Those in the
            // WAD or in DOOM II are left out, because these are loaded beside the new WAD anyway.
            if (added_.count(patch) == 0 || (wad_ != nullptr && wad_->has(patch)) ||
                doomTwo_.has(patch) || doomOne_ == nullptr)
            {
                continue;
            }
            if (const WadLump* lump = doomOne_->find(patch); lump != nullptr)
            {
                result.lumps.push_back({patch, std::string(doomOne_->data(*lump))});
                ++result.copiedPatches;
            }
        }
    }

    TextureWad result;

private:
    const WadImage* wad_;
    const WadImage& doomTwo_;
    const WadImage* doomOne_;
    TextureSource base_;
    std::vector<NamedTexture> out_;
    std::map<std::string, std::size_t> index_;
    std::set<std::string> added_; // the patches of what was added to DOOM II's definitions
};

std::string where(const WadImage* doomOne)
{
    return doomOne != nullptr ? "in neither the WAD, DOOM II nor DOOM I"
                              : "in neither the WAD nor DOOM II (no DOOM I IWAD: give --doom1)";
}

} // namespace

TextureSource textureSource(const WadImage& wad, const std::vector<std::string>& fallback)
{
    TextureSource source;
    const WadLump* patchNames = wad.find("PNAMES");
    source.hasPatchNames = patchNames != nullptr;
    // The fallback holds only while the WAD has no PNAMES. A PNAMES that is present replaces it
    // entirely, even when damaged and shorter.
    source.patchNames = fallback;
    if (patchNames != nullptr)
    {
        auto read = readPatchNames(wad.data(*patchNames));
        source.patchNames = std::move(read.names);
        for (const auto& problem : read.problems)
        {
            source.problems.push_back("its PNAMES is damaged: " + problem);
        }
    }
    // TEXTURE1 is read first, so its definition comes ahead of one with the same name in TEXTURE2
    // and wins in firstOfEachName.
    for (const bool second : {false, true})
    {
        const std::string lumpName = second ? "TEXTURE2" : "TEXTURE1";
        const WadLump* lump = wad.find(lumpName);
        (second ? source.hasTexture2 : source.hasTexture1) = lump != nullptr;
        if (lump == nullptr)
        {
            continue;
        }
        auto read = readTextureLump(wad.data(*lump));
        for (const auto& problem : read.problems)
        {
            source.problems.push_back("its " + lumpName + " is damaged: " + problem);
        }
        for (auto& texture : read.textures)
        {
            NamedTexture named;
            named.inTexture2 = second;
            bool whole = true;
            for (const auto& patch : texture.patches)
            {
                // With 350 names the valid numbers are 0 to 349. The sign is tested first because
                // the comparison after it is unsigned.
                if (patch.patch < 0 ||
                    static_cast<std::size_t>(patch.patch) >= source.patchNames.size())
                {
                    source.problems.push_back("texture " + texture.name + " of its " + lumpName +
                                              " names patch number " + std::to_string(patch.patch) +
                                              ", but PNAMES holds " +
                                              std::to_string(source.patchNames.size()));
                    // One bad number drops the whole definition, and the loop stops there, so each
                    // texture gives at most one such problem line.
                    whole = false;
                    break;
                }
                named.patches.push_back(source.patchNames[static_cast<std::size_t>(patch.patch)]);
            }
            if (whole)
            {
                named.texture = std::move(texture);
                source.textures.push_back(std::move(named));
            }
        }
    }
    return source;
}

std::set<std::string> wallTexturesUsed(const WadImage& wad)
{
    std::set<std::string> used;
    for (const auto& lump : wad.lumps())
    {
        if (lump.name != "SIDEDEFS")
        {
            continue;
        }
        const std::string_view records = wad.data(lump);
        // Steps through whole records only; leftover bytes at the end of a lump that make no full
        // record are ignored.
        for (std::size_t at = 0; at + sideDefSize <= records.size(); at += sideDefSize)
        {
            for (std::size_t f = 0; f < sideDefFieldCount; ++f)
            {
                const std::size_t field = sideDefNameAt(f);
                // The first character alone decides, so a name that merely begins with a dash also
                // counts as no texture.
                if (records[at + field] != '-') // no texture
                {
                    used.insert(engineName(records, at + field));
                }
            }
        }
    }
    return used;
}

// The WAD's own definitions are taken first and DOOM I's only fill names still undefined, so the
// WAD wins over DOOM I. The check for undefined wall textures has to follow both passes.
TextureWad texturesCompanion(const WadImage& wad, const WadImage& doomTwo, const WadImage* doomOne)
{
    Builder build(&wad, doomTwo, doomOne);
    auto& result = build.result;
    const TextureSource own = textureSource(wad, build.base().patchNames);
    // This assignment replaces the list, so it must come before the first push_back into
    // result.problems.
    result.problems = own.problems;
    const auto used = wallTexturesUsed(wad);

    for (const NamedTexture* texture : firstOfEachName(own))
    {
        const std::string& name = texture->texture.name;
        const std::string missing = build.missingPatch(*texture);
        if (build.defines(name))
        {
            // Tested before the missing patch, so a WAD that merely repeats DOOM II's definition
            // causes neither a problem line nor a count.
            if (sameDefinition(*texture, build.current(name)))
            {
                continue;
            }
            if (!missing.empty())
            {
                result.problems.push_back("texture " + name + " of the WAD: its patch " + missing +
                                          " is " + where(doomOne) +
                                          "; DOOM II's definition is kept");
                continue;
            }
            build.replace(*texture);
            ++result.ownTextures;
        }
        else if (!missing.empty())
        {
            result.problems.push_back(
                "texture " + name + " of the WAD: its patch " + missing + " is " + where(doomOne) +
                (used.count(name) != 0 ? "" : "; no level uses it: left out"));
        }
        else
        {
            build.append(*texture);
            ++result.ownTextures;
        }
    }

    if (doomOne != nullptr)
    {
        const TextureSource doomOneSource = textureSource(*doomOne);
        for (const NamedTexture* texture : firstOfEachName(doomOneSource))
        {
            const std::string& name = texture->texture.name;
            // Unlike labelWad, this takes only names that a level uses, which keeps the companion
            // small.
            if (build.defines(name) || used.count(name) == 0)
            {
                continue;
            }
            if (const std::string missing = build.missingPatch(*texture); !missing.empty())
            {
                result.problems.push_back("texture " + name + " of DOOM I: its patch " + missing +
                                          " is " + where(doomOne));
                continue;
            }
            build.append(*texture);
            ++result.doomOneTextures;
        }
    }
    for (const auto& name : used)
    {
        if (!build.defines(name))
        {
            result.problems.push_back("wall texture " + name +
                                      " stays undefined: no level that uses it loads");
            result.loads = false;
        }
    }

    // A PNAMES alone is enough to go on, since loading it would put other names behind DOOM II's
    // patch numbers.
    if (!own.hasTexture1 && !own.hasTexture2 && !own.hasPatchNames && result.doomOneTextures == 0)
    {
        result.notes.push_back("it ships no textures of its own and its levels use none of DOOM "
                               "I's that DOOM II lacks: no companion needed");
        return result;
    }
    if (!result.loads)
    {
        return result;
    }
    // When only the WAD has a TEXTURE2, the companion gets one with a count of zero. It stands in
    // for the WAD's own lump, whose accepted definitions are now in TEXTURE1.
    build.finish(own.hasTexture2 || build.base().hasTexture2);
    return result;
}

TextureWad labelWad(const WadImage& doomTwo, const WadImage& doomOne)
{
    Builder build(nullptr, doomTwo, &doomOne);
    auto& result = build.result;
    const TextureSource doomOneSource = textureSource(doomOne);
    for (const NamedTexture* texture : firstOfEachName(doomOneSource))
    {
        const std::string& name = texture->texture.name;
        if (build.defines(name))
        {
            continue;
        }
        if (const std::string missing = build.missingPatch(*texture); !missing.empty())
        {
            result.problems.push_back("texture " + name + " of DOOM I: its patch " + missing +
                                      " is in neither DOOM II nor DOOM I: left out");
            continue;
        }
        build.append(*texture);
        ++result.doomOneTextures;
    }
    build.finish(build.base().hasTexture2);
    return result;
}

std::string texturesCompanionPath(const std::string& wadPath)
{
    return companionPath(wadPath, "textures");
}

} // namespace lvlshift::check
