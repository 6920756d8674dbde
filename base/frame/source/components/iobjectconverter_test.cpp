/*
 * Checks who owns a converter after addObjectConverter, using a converter whose destructor sets a
 * flag in the test.
 */
#include "components/iobjectconverter.h"

#include <gtest/gtest.h>

namespace {

class CountedConverter : public ObjectConverter
{
public:
	DECLARE_ABSTRACT_CMCLASS (CountedConverter, ObjectConverter)
	explicit CountedConverter (bool& gone) : gone (gone) {}
	~CountedConverter () override { gone = true; }
	int32 canConvert (FUnknown*, const char*) override { return kCannotConvert; }
	FUnknown* convert (FUnknown*, const char*) override { return nullptr; }
	// Bound to the test's local flag, which must outlive the converter: the destructor writes to
	// it.
	bool& gone;
};
DEFINE_ABSTRACT_FCLASS (CountedConverter, &ObjectConverter::metaClass, 0);

} // namespace

// Without a registry (no user interface linked) a converter added is
// released, not kept; an installed adder takes it over.
TEST (ObjectConverterAdder, WithoutARegistryTheConverterIsReleased)
{
	ObjectConverterAdder before = setObjectConverterAdder (nullptr);
	bool gone = false;
	EXPECT_FALSE (addObjectConverter (new CountedConverter (gone)));
	EXPECT_TRUE (gone);

	// Static because a lambda without captures, the only kind that converts to the adder's
	// function pointer, cannot reach an ordinary local.
	static IObjectConverter* taken = nullptr;
	setObjectConverterAdder ([] (IObjectConverter* converter) {
		taken = converter;
		return true;
	});
	gone = false;
	EXPECT_TRUE (addObjectConverter (new CountedConverter (gone)));
	ASSERT_NE (taken, nullptr);
	EXPECT_FALSE (gone);
	IObjectConverter* face = nullptr;
	EXPECT_EQ (taken->queryInterface (IObjectConverter::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face, taken);
	// Two references exist here, the one taken over and the query's, so the flag turns true only
	// at the second release.
	face->release ();
	taken->release ();
	EXPECT_TRUE (gone);
	EXPECT_NE (setObjectConverterAdder (before), nullptr) << "the test's adder, given back";
}
