// Lists, string lists and the exceptions.

#include "platform/vcl/tests/VclTest.h"

namespace {

TEST(Utilities, ListsKeepOrderAndRefuseIndexesOutside) {
    TList list;
    int a = 1, b = 2, c = 3;
    list.Add(&a);
    list.Add(&c);
    // Inserting at 1 puts b between a and c.
    list.Insert(1, &b);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(1), &b);
    EXPECT_EQ(list.IndexOf(&c), 2);
    // Remove returns the index the item had. The list is then b, c, and the exchange makes it c,
    // b.
    EXPECT_EQ(list.Remove(&a), 0);
    EXPECT_EQ(list.First(), &b);
    list.Exchange(0, 1);
    EXPECT_EQ(list.Last(), &b);
    // Caught by hand because the message is checked too. Two items are left, so index 2 is the
    // first one outside.
    try {
        list.Items(2);
        ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    EXPECT_THROW(list.Delete(-1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(Utilities, StringLists) {
    TStringList list;
    int changes = 0;
    // Counts one change for each of the three adds and the insert below.
    list.OnChange = [&](TObject*) { ++changes; };
    list.Add("Name=Value");
    list.Add("other=2");
    list.Insert(0, "first");
    TObject marker;
    list.AddObject("with object", &marker);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings(0), "first");
    EXPECT_EQ(list.Objects(3), &marker);
    EXPECT_EQ(list.Names(1), "Name");
    // A line without "=" has an empty name.
    EXPECT_EQ(list.Names(0), "");
    EXPECT_EQ(list.Values("NAME"), "Value");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOf("FIRST"), 0);
    EXPECT_EQ(list.Text(), "first\r\nName=Value\r\nother=2\r\nwith object\r\n");
    // The name is matched without regard to case, but the whole line is replaced, so it takes the
    // new spelling.
    list.SetValues("OTHER", "3");
    EXPECT_EQ(list.Strings(2), "OTHER=3");
    // An empty value removes the line, which leaves 3 of the 4.
    list.SetValues("other", "");
    EXPECT_EQ(list.Count(), 3);
    list.Delete(0);
    EXPECT_EQ(list.Strings(0), "Name=Value");
    EXPECT_THROW(list.Strings(5), EListError);

    // Text splits at CR LF, CR and LF; a last line without one counts.
    changes = 0;
    list.SetText("a\r\nb\rc\nd");
    EXPECT_EQ(changes, 1) << "one change for the whole text";
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings(3), "d");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    // The second line break ends an empty line and does not begin a third.
    list.SetText("one\r\n\r\n");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(1), "");

    TStringList copy;
    copy.Assign(&list);
    EXPECT_TRUE(copy.Equals(&list));
    copy.Add("more");
    EXPECT_FALSE(copy.Equals(&list));
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(Utilities, SortedStringLists) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        list.Add(s);
    EXPECT_EQ(list.Count(), 3) << "duplicates are ignored, without regard to case";
    EXPECT_EQ(list.Text(), "Apple\r\nfig\r\npear\r\n");
    int at = -1;
    // Find gives the index of a match or, without one, the place where the text would go: "grape"
    // belongs between "fig" at 1 and "pear" at 2, so it gives 2.
    EXPECT_TRUE(list.Find("FIG", at));
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(list.Find("grape", at));
    EXPECT_EQ(at, 2);
    // A sorted list chooses the place itself and refuses one from the caller.
    EXPECT_THROW(list.Insert(0, "kiwi"), EListError);
    list.SetDuplicates(dupError);
    EXPECT_THROW(list.Add("PEAR"), EListError);
}

TEST(Utilities, Exceptions) {
    try {
        Abort();
        ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
    Exception e("plain");
    // what() must follow SetMessage even through the standard base class.
    const std::exception& base = e;
    EXPECT_STREQ(base.what(), "plain");
    e.SetMessage("changed");
    EXPECT_STREQ(base.what(), "changed");
    EReadError r("TfrmX", 7, "Bad number 9x");
    EXPECT_EQ(r.Message(), "Error reading TfrmX, line 7: Bad number 9x");
}

} // namespace
