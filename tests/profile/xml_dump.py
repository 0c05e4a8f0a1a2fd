#!/usr/bin/env python3
"""Reads an XML file with xml.etree and prints every element, in document order, one a line:
tag, parent tag, own text, then name=value for each attribute, separated by tabs (namespaces
dropped; tabs and line ends in values printed as blanks). Exits 1 with the parser's message when
the file is not well-formed XML."""
import sys
import xml.etree.ElementTree as ET


def local(name):
    return name.rsplit('}', 1)[-1]


def clean(text):
    return (text or '').replace('\t', ' ').replace('\r', ' ').replace('\n', ' ').strip()


def main():
    sys.stdout.reconfigure(encoding='utf-8')
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except ET.ParseError as error:
        print('not well-formed:', error)
        return 1
    parents = {child: parent for parent in root.iter() for child in parent}
    for element in root.iter():
        parent = parents.get(element)
        fields = [local(element.tag), local(parent.tag) if parent is not None else '',
                  clean(element.text)]
        fields += ['%s=%s' % (local(k), clean(v)) for k, v in element.attrib.items()]
        print('\t'.join(fields))
    return 0


if __name__ == '__main__':
    sys.exit(main())
