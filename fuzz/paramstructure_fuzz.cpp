// Parameter-structure files of plug-in modules: the XML read into its node
// tree, walked to a builder that asks every parameter, group and value type
// what a plug-in's builder asks.
//
// Input: the file's bytes.
#include "fuzzobjects.h"

#include "components/fxmlwriter.h"
#include "core/fvariant.h"
#include "plugins/builtin/kpxparamstructure.h"
#include "storage/fmemorystream.h"

namespace paramstructure_fuzz {

// Every answer is thrown away; the calls themselves are the test, made on whatever tree the
// crafted input produced.
class FuzzParamBuilder : public IKPXParamBuilder
{
public:
	explicit FuzzParamBuilder (KPXParamStructure& structure) : structure (structure) {}
	void addParam (KPXXmlNodes::Param* param, int32 id, KPXXmlNodes::ValueType* valueType, int64 context) override
	{
		FVariant value;
		// No seed writes "label" or "other", so looking up an absent attribute is covered too.
		for (const char8* name : {"label", "shortName", "numStates", "defaultValue", "other"})
			param->getAttribute (name, &value);
		String shortName;
		// The limits cover a negative length, zero, the exact length of "Lev" in the seeds, and
		// one longer than any name there.
		for (int32 length : {-1, 0, 3, 100})
			param->getShortName (shortName, length);
		if (valueType)
		{
			KPXValueType* type = structure.valueTypeOf (*valueType);
			char16 text[16];
			float start = 0;
			// The text buffer starts uninitialized, so fromString runs only after toString has
			// reported success. The value -1 lies outside the 0 to 1 span of the others.
			for (float v : {0.f, 0.25f, 0.5f, 1.f, -1.f})
				if (type->toString (text, 16, v))
					type->fromString (text, start);
		}
	}
	int64 beginGroup (KPXXmlNodes::Group* group, KPXXmlNodes::Template* templ, int64 context) override
	{
		return context + 1;
	}
	void reportError (const char16* text) override {}

private:
	// Not owned: the structure must outlive the builder, which fuzzOne ensures by ending the
	// builder's block before the release.
	KPXParamStructure& structure;
};

int fuzzOne (const uint8_t* data, size_t size)
{
	auto* stream = new FMemoryStream;
	int32 written = 0;
	stream->write (data, (int32)size, &written);
	// Writing leaves the position at the end, so without this seek the parser would start past the
	// data.
	stream->seek (0, IBStream::kSeekSet, nullptr);
	auto* structure = new KPXParamStructure;
	// The tree is walked only after a successful parse; rejected input goes straight to the
	// releases.
	if (structure->parse (stream))
	{
		FuzzParamBuilder builder (*structure);
		structure->build (builder, 0);
		structure->getCategories ();
	}
	structure->release ();
	stream->release ();
	return 0;
}

// One parameter-structure document written with the XML writer.
vdfuzz::Bytes writtenStructure (bool templates, bool cycle)
{
	auto* stream = new FMemoryStream;
	{
		XmlStreamWriter xml (stream);
		xml.writeHeader (true);
		xml.startElement ("KPXPluginProperties", false);
		xml.beginStartTag ("Category");
		xml.addAttributeText8 ("name", "EQ, Filter; Dynamics");
		xml.endStartTag (true);
		xml.startElement ("ValueType", false);
		for (const char8* entry : {"Low", "Mid", "High"})
		{
			xml.beginStartTag ("Entry");
			xml.addAttributeText8 ("name", entry);
			// Only "Mid" begins with M, so the middle entry has an explicit range while "Low" and
			// "High" have none.
			if (entry[0] == 'M')
				xml.addAttributeText8 ("value", "[0.25,0.75[");
			xml.endStartTag (true);
		}
		xml.endElement ("ValueType", false);
		if (templates)
		{
			xml.beginStartTag ("Template");
			xml.addAttributeText8 ("name", "Channel");
			xml.endStartTag (false);
			xml.beginStartTag ("Param");
			xml.addAttributeText8 ("name", "level");
			// By ordinary precedence, base 100 and offset 3 give 106; working left to right would
			// give 206.
			xml.addAttributeText8 ("id", "base + offset * 2");
			xml.addAttributeText8 ("shortName", "Level,Lev,L");
			xml.addAttributeText8 ("type", "switch");
			xml.endStartTag (true);
			// Makes the template contain a group that uses the same template, so expanding it
			// leads back to itself.
			if (cycle)
			{
				xml.beginStartTag ("Group");
				xml.addAttributeText8 ("template", "Channel");
				xml.endStartTag (true);
			}
			xml.endElement ("Template", false);
		}
		xml.beginStartTag ("Group");
		xml.addAttributeText8 ("name", "Left");
		// Written even when templates is false, which leaves the reference without a matching
		// template.
		xml.addAttributeText8 ("template", "Channel");
		// The cyclic form defines each name by the other, so neither has a number; the plain form
		// also varies the separator and spacing.
		xml.addAttributeText8 ("values", cycle ? "base=offset, offset=base" : "base=100; offset = 3");
		xml.endStartTag (false);
		xml.beginStartTag ("Param");
		xml.addAttributeText8 ("name", "pan");
		// The parentheses matter: base 100 gives 202, not 102.
		xml.addAttributeText8 ("id", "(base + 1) * 2");
		xml.addAttributeText8 ("numberOfStates", "5");
		xml.addAttributeText8 ("defaultValue", "0.5");
		xml.endStartTag (true);
		xml.endElement ("Group", false);
		xml.startElement ("KPXParametersStructure", false);
		xml.beginStartTag ("Param");
		xml.addAttributeText8 ("name", "inner");
		xml.addAttributeText8 ("id", "7");
		xml.endStartTag (true);
		xml.endElement ("KPXParametersStructure", false);
		xml.endElement ("KPXPluginProperties", false);
	}
	// The writer's block has ended by now, and the bytes are taken before the stream is released.
	vdfuzz::Bytes bytes = vdfuzz::bytesOf (*stream);
	stream->release ();
	return bytes;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// In order: a missing template, a usable one, then one that is cyclic in both its groups and
	// its values.
	seeds.push_back (writtenStructure (false, false));
	seeds.push_back (writtenStructure (true, false));
	seeds.push_back (writtenStructure (true, true));
}

} // namespace paramstructure_fuzz

VD_FUZZ_TARGET (paramstructure, paramstructure_fuzz::fuzzOne, paramstructure_fuzz::writeSeeds)
