// SPDX-License-Identifier: Apache-2.0
#pragma once

// The two primitives of the singly linked record lists (SMOUNT_INFO, SPARTITION_INFO):
// records chained through pNext, new records at the tail.

// Appends `record` at the tail of the list whose head is `head`.
template <typename T> void appendRecord(T*& head, T* record) {
    record->pNext = nullptr;
    T** link = &head;
    while (*link != nullptr) {
        link = &(*link)->pNext;
    }
    *link = record;
}

// Unlinks `record` (found by identity) from the list; the head moves on when it is the
// record. The record's pNext becomes null; the record is not freed.
template <typename T> void unlinkRecord(T*& head, T* record) {
    for (T** link = &head; *link != nullptr; link = &(*link)->pNext) {
        if (*link == record) {
            *link = record->pNext;
            record->pNext = nullptr;
            return;
        }
    }
}

// Deletes every record of the list and leaves it empty.
template <typename T> void deleteRecords(T*& head) {
    while (head != nullptr) {
        T* record = head;
        unlinkRecord(head, record);
        delete record;
    }
}
