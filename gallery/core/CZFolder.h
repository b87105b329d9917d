#pragma once
// A gallery folder: an ordered array of items and an ordered list of
// sub-folders, with a name, the item types it accepts (adopt), what the
// user may do in it (trusty) and a word for the hosts (extra).
//
// A folder whose file path is not empty is a file root: the top folder of
// that gallery file. Every other folder lives in the file of its nearest
// ancestor that is a file root. A sub-folder that is a file root is a
// linked file: only its record is kept in its parent's file.
//
// Files: a gallery is one compound file. The stream "zHoardTree" holds the
// folder tree, and each folder with a number has a storage "CZFolder <n>"
// among the root's children, holding its items' streams. A file is open
// only while it is read or written; opening it is guarded between programs
// by a named mutex per path (GetFileMutex).

#include "gallery/core/GalleryTypes.h"
#include "platform/com/Storage.h"
#include "platform/mfc/Arrays.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/Lists.h"
#include "platform/mfc/Templates.h"

class CZItem;
class CZGallery;
class CZFolder;

using CZItemArray = CTypedPtrArray<CObArray, CZItem*>;
using CZFolderList = CTypedPtrList<CObList, CZFolder*>;

class KN_EXPORT CZFolder : public CObject {
    DECLARE_SERIAL(CZFolder)
public:
    // Empty, extra word 6, not modified.
    CZFolder();
    // With these words; modified.
    CZFolder(CString name, DWORD trusty, DWORD adopt, DWORD extra);
    // The other's name, parent, adopt, trusty and extra word; no items,
    // sub-folders or file; modified.
    CZFolder(const CZFolder& other);
    ~CZFolder() override;

    // Writes the tree of a modified file root (unless the delete flag is
    // set), then destroys every sub-folder and item.
    void Clear();

    void Serialize(CArchive& ar) override;

    // The tree.
    virtual int AddFolder(CZFolder* child, int bNewStorage);
    virtual CZFolderList* GetFolderList() { return m_pFolderList; }
    virtual CZItemArray* GetItemArray() { return m_pItemArray; }
    virtual CZFolder* GetFolderByName(CZFolder*, CString, int) { return nullptr; }
    virtual CZFolder* GetFolderByName(const CString& name);
    virtual int RemoveSubFolder();

    int DetachParent();
    int RemoveSubFolderEx();
    // Path walks over a list of names: `name` is looked up here, the walk
    // goes on with the name at `pos`.
    CZFolder* GetSubFolder(CString& name, POSITION pos);
    int OpenOrCreateSubFolder(const CString& name, POSITION& pos, const CZItem* item);
    int OpenOrCreateSubFolder(const CString& name, POSITION& pos, DWORD adopt, DWORD trusty, const CZItem* item);
    int OpenOrCreateSubFolder(const CString& name, POSITION& pos, DWORD adopt, DWORD trusty, DWORD extra);
    int OpenOrCreateSubFolder(const CString& name, POSITION& pos, DWORD id);
    int RemoveSubFolderContents(const CString& name, POSITION& pos);
    int IsFolderNameValid(CString name);
    CZFolder* NextFolder(int bSkipChildren);
    CZFolder* GetFirstSubFolder();
    CZFolder* GetParent() const { return m_pParent; }
    CZFolder* GetRoot();
    CZFolder* GetFileRoot();
    int IsRoot() const { return m_pParent == nullptr; }

    CString& GetFolderName() { return m_strName; }
    CString& GetSubject() { return m_strSubject; }
    CString& GetDescription() { return m_strDescription; }
    CString& GetFilePath() { return m_strFilePath; }
    void SetTrusty(DWORD trusty) { m_dwTrusty = trusty; }
    DWORD& GetTrusty() { return m_dwTrusty; }
    void SetAdopt(DWORD adopt) { m_dwAdopt = adopt; }
    DWORD& GetAdopt() { return m_dwAdopt; }
    DWORD& GetExtra() { return m_dwExtra; }
    int CanMatchTrusty(DWORD bits) const { return (m_dwTrusty & bits) == bits; }
    int CanMatchAdopt(DWORD bits) const { return bits != 0 && (m_dwAdopt & bits) == bits; }
    void SetAllFolderAdopt(DWORD adopt);
    void SetModified(int bModified);
    int IsModified() const { return m_bModified; }
    void SetDeleteFlag() { m_bDeleteFlag = TRUE; }
    DWORD GetItemsCount() const { return m_dwItemsCount; }
    DWORD GetSubFoldersCount() const { return m_dwSubFoldersCount; }

    // Numbering.
    void SetStorageNumber(DWORD number) { m_dwFolderNumber = number; }
    DWORD GetStorageNumber() const { return m_dwFolderNumber; }
    DWORD GetNewFolderStorageNumber();
    void ResetFolderStorageNumber();
    void RearrangeStorageNumber(CZFolder* fileRoot);

    // The items.
    int AddItem(CZItem* item, int bNew);
    int RemoveItem2(DWORD number, int bDelete);
    int RemoveItem3(CZItem* item, int bDelete);
    int RemoveItem3(CZItemArray* items, int bDelete);
    int RemoveAllItems(int bDelete);
    int RemoveAllItemsEx();
    CZItem* GetItemByItemId(int id);
    CZItem* GetItemByItemNumber(DWORD number);
    int EnumerateFolders(CZFolder* param);
    int EnumerateItems(CZFolder* param);
    int EnumerateItems(int flags);

    // Files.
    int CreateFileA(const char* path);
    int OpenFile(const char* path, int bLoadNow);
    int ReadHeader(const char* path);
    int LinkFile(const char* path);
    int Reload(CString& path);
    void SaveTreeToStorage();
    int FlushToStorage(int bAll);
    IStorage* OpenFileStorage();
    int CloseFileStorage();
    int CloseStorage(int bCommitAll);
    int CloseAllStorage();
    IStorage* GetStorage();
    IStorage* GetStorage(IStorage* fileStorage);
    void GetFolderStorageCompound();
    IStorage* GetSecondStorage() { return m_pSecondStorage; }
    void FirstSerialize(CArchive& ar);
    void SerializeGetHeader(CArchive& ar);
    // Releases every storage of this sub-tree without committing.
    void ReleaseStorages();

    // The folder being read, whether items read their data at once, and the
    // file storage of such a read.
    static CZFolder* m_pCurrentFolder;
    static BOOL m_bLoadBBNow;
    static IStorage* m_pCurrentFileStorage;

protected:
    int Insert(CZFolder* ref, CZFolder* child, int bAfter);
    int RemoveItem(int id, int bDelete);
    int CopyItems(CZFolder* source);
    int CopyRecursive(CZFolder* source);
    int Sorting(int* keys, int keyCount, int first, int last);
    CZFolder* GetParentFolder() const { return m_pParent; }
    void SetParentFolder(CZFolder* parent) { m_pParent = parent; }
    CZFolder* GetNextSib();
    int IsSubFolderValid(CZFolder* f);
    int SearchFolderNumRecursive(DWORD number);
    DWORD GetNewItemStreamNumber();
    int SetAllParent();

    IStorage* CreateFile2(const char* path);
    void OpenFolderStorageCompound(IStorage* fileStorage);
    void GetFolderSecondStorageCompound(IStorage* fileStorage);
    int GetFolderSecondStorageCompoundRecursive();
    int ReleaseFolderSecondStorageCompoundRecursive();
    IStorage* GetRootStorage();
    IStorage* GetSecondRootStorage();
    void GetFolderStorageName(char* buffer) const;
    int DeleteIStorage();
    void SaveTreeToSecondStorage();
    void LoadTreeFromStorage();
    void LoadFolderHeaderFromStorage();

    // Reads a linked file's content into this folder (a sub-folder record).
    void OpenLinkedFile();
    // Writes the tree of a linked file while its parent's record is written.
    void SaveLinkedFile();
    // Opens this file root's own file, writes its tree when it is modified
    // and closes it; a failure leaves the file as it was.
    void WriteOwnFile();
    // The items and sub-folders of a record: read and written alike for a
    // file root and a folder stored in its parent's file.
    void SerializeContent(CArchive& ar, bool withItems, bool withFolders);
    // Sends the view message about an item that goes (0: every item).
    void TellViewsItemGoes(CZItem* item, bool description, bool list);
    CZFolder* CreatePath(const CString& name, POSITION& pos, DWORD adopt, DWORD trusty, DWORD extra);
    void TakeOutItem(INT_PTR index, int bDelete, bool tellList);
    int SortCompare(int* keys, int keyCount, CZItem* a, CZItem* b);
    void SortRange(int* keys, int keyCount, int first, int last);
    // Gives up every item and sub-folder (a sub-folder that is a modified
    // file root still writes its own file as it goes).
    void DropContent();


    friend class CZItem;
    friend class CZGallery;
    friend struct CZFolderAccess;

    DWORD m_dwExtra = 6;
    CString m_strFilePath;
    CZFolderList* m_pFolderList = nullptr;
    CZItemArray* m_pItemArray = nullptr;
    CZFolder* m_pParent = nullptr;
    CString m_strName;
    CString m_strSubject;
    CString m_strDescription;
    DWORD m_dwNextItemNumber = 0;
    DWORD m_dwFolderNumber = 0;
    IStorage* m_pFolderStorage = nullptr;
    IStorage* m_pFileStorage = nullptr;
    IStorage* m_pSecondStorage = nullptr;
    DWORD m_dwAdopt = 0;
    DWORD m_dwTrusty = 0;
    DWORD m_dwItemsCount = 0;
    DWORD m_dwSubFoldersCount = 0;
    DWORD m_dwNextFolderNumber = 1;
    BOOL m_bDeleteFlag = FALSE;
    BOOL m_bModified = FALSE;
};
