#ifndef KIV_DYN_ARRAY_H
#define KIV_DYN_ARRAY_H

// A growable array of fixed-size records (pointers, bytes or small structs) used by the
// measure columns. It never shrinks, grows by at least ten records and refuses more than
// MAX_LEN records: every misuse is fatal, since the layout cannot go on with a broken column.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

// The part of the array that does not depend on the record type.
class KivDynArrayBase {
public:
    static constexpr unsigned int MAX_LEN = 8192;
    static constexpr unsigned int GROW_STEP = 10; // records added at least when growing
    static constexpr unsigned int GROUP_SIZE = 4; // the voices of one staff

    // Prints the text and a newline on standard error and ends the process with status -1.
    [[noreturn]] static void fatal(const char *text);
    // The number report of a length above MAX_LEN, on standard output.
    static void reportLength(unsigned int len);
    // The number report of an index out of range, on standard output.
    static void reportIndex(unsigned int idx, unsigned int len);
};

template <typename T>
class KivDynArray : public KivDynArrayBase {
    static_assert(std::is_trivially_copyable<T>::value, "records are moved with realloc");

public:
    KivDynArray() = default;
    ~KivDynArray() { free(m_data); }
    KivDynArray(const KivDynArray &) = delete;
    KivDynArray &operator=(const KivDynArray &) = delete;

    unsigned int getLen() const { return m_len; }
    unsigned int getAllocated() const { return m_allocated; } // bytes
    unsigned int getElementSize() const { return m_element_size; }

    // Sets the length to n and zero-fills the whole buffer.
    void setLen(unsigned int n)
    {
        if (n > MAX_LEN) {
            reportLength(n);
            fatal("KivDynArray::setLen\n");
        }
        m_len = n;
        if (n > 0 && (size_t)n * m_element_size >= m_allocated) allocateArray(n);
        if (m_data) memset(static_cast<void *>(m_data), 0, m_allocated);
        resetIteration();
    }

    void append(T element)
    {
        unsigned int new_len = m_len + 1;
        if (new_len > MAX_LEN) fatal("KivDynArray<T>::append\n");
        if ((size_t)new_len * m_element_size >= m_allocated) allocateArray(new_len);
        m_data[m_len] = element;
        m_len = new_len;
    }

    // Stores the element at an index in use (overwrites it).
    void insert(unsigned int idx, T element)
    {
        if (idx >= m_len) fatal("KivDynArray<T>::insert\n");
        m_data[idx] = element;
    }

    T getAt(unsigned int idx) const
    {
        if (idx >= m_len) {
            reportIndex(idx, m_len);
            fatal("KivDynArray<T>::insert\n");
        }
        return m_data[idx];
    }

    // Pointer to a record in use, for in-place updates.
    T *getPtr(unsigned int idx)
    {
        if (idx >= m_len) {
            reportIndex(idx, m_len);
            fatal("KivDynArray<T>::insert\n");
        }
        return m_data + idx;
    }

    // The records in use; fatal when there are none.
    T *getArray()
    {
        if (m_len == 0 || !m_data) fatal("KivDynArray<T>::getArray\n");
        return m_data;
    }

    // Zeroes the records in use, keeping the length and the buffer.
    void zero()
    {
        if (m_data && m_len > 0) memset(static_cast<void *>(m_data), 0, (size_t)m_len * m_element_size);
    }

    // Running iteration over all records: getFirst, then getNext until null.
    T *getFirst()
    {
        m_cursor = m_data;
        m_end = m_data ? m_data + m_len : nullptr;
        return m_cursor != m_end ? m_cursor : nullptr;
    }
    T *getNext()
    {
        if (!m_cursor || m_cursor == m_end) return nullptr;
        ++m_cursor;
        return m_cursor != m_end ? m_cursor : nullptr;
    }

    // Starts a group of four records at the cursor (the voices of one staff).
    T *getFirst2()
    {
        if (m_len == 0 || !m_data) fatal("KivDynArray<T>::getFirst2(1)\n");
        if (!m_cursor) getFirst();
        if (m_cursor > m_end || m_end - m_cursor < (ptrdiff_t)GROUP_SIZE) fatal("KivDynArray<T>::getFirst2(2)\n");
        m_group_start = m_cursor;
        m_group_end = m_cursor + GROUP_SIZE;
        return m_group_start;
    }
    // The next record of the group, or null at its end.
    T *getNext2()
    {
        if (!m_group_start || m_cursor + 1 >= m_group_end) return nullptr;
        return ++m_cursor;
    }
    // Moves the cursor past the current group; null when no full group follows.
    T *nextGroup()
    {
        if (!m_group_end) return nullptr;
        m_cursor = m_group_end;
        m_group_start = m_group_end = nullptr;
        return m_end - m_cursor >= (ptrdiff_t)GROUP_SIZE ? m_cursor : nullptr;
    }

    // Starts the inner iteration over the rest of the current group.
    T *getFirst3()
    {
        if (m_len == 0 || !m_data) fatal("KivDynArray<T>::getFirst3(1)\n");
        if (!m_group_start || m_group_start >= m_end) fatal("KivDynArray<T>::getFirst3(2)\n");
        m_inner_cursor = m_cursor + 1;
        return m_inner_cursor < m_group_end ? m_inner_cursor : nullptr;
    }
    T *getNext3()
    {
        if (!m_inner_cursor || m_inner_cursor + 1 >= m_group_end) return nullptr;
        return ++m_inner_cursor;
    }

    // Exchanges the contents with another array of the same type.
    void swapWith(KivDynArray &other)
    {
        std::swap(m_len, other.m_len);
        std::swap(m_allocated, other.m_allocated);
        std::swap(m_data, other.m_data);
        resetIteration();
        other.resetIteration();
    }

private:
    void resetIteration() { m_cursor = m_end = m_group_start = m_group_end = m_inner_cursor = nullptr; }

    // Grows the buffer to hold at least n records, by at least GROW_STEP records.
    void allocateArray(unsigned int n)
    {
        size_t wanted = (size_t)n * m_element_size;
        size_t stepped = (size_t)m_allocated + (size_t)GROW_STEP * m_element_size;
        size_t bytes = wanted > stepped ? wanted : stepped;
        void *buf;
        if (m_data) {
            buf = realloc(static_cast<void *>(m_data), bytes);
            if (!buf) fatal("KivDynArray<T>::allocateArray: realloc error\n");
        } else {
            buf = malloc(bytes);
            if (!buf) fatal("KivDynArray<T>::allocateArray: malloc error\n");
        }
        memset(static_cast<char *>(buf) + m_allocated, 0, bytes - m_allocated);
        m_data = static_cast<T *>(buf);
        m_allocated = (unsigned int)bytes;
        resetIteration();
    }

    unsigned int m_len = 0;
    unsigned int m_allocated = 0; // bytes
    T *m_data = nullptr;
    T *m_cursor = nullptr, *m_end = nullptr;
    T *m_group_start = nullptr, *m_group_end = nullptr;
    T *m_inner_cursor = nullptr;
    unsigned int m_element_size = sizeof(T);
};

#endif
