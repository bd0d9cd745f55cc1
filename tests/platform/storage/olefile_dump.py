"""Independent reader for Tessaly's compound-file tests: prints every stream of a file as JSON
{"streams": {"path/name": "hex bytes"}, "storages": [...]}, or {"error": "..."} on failure."""
import json
import sys

import olefile


def main(path):
    try:
        if not olefile.isOleFile(path):
            print(json.dumps({"error": "not an OLE file"}))
            return 0
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
        streams = {}
        for entry in ole.listdir(streams=True, storages=False):
            streams["/".join(entry)] = ole.openstream(entry).read().hex()
        storages = ["/".join(e) for e in ole.listdir(streams=False, storages=True)]
        ole.close()
        print(json.dumps({"streams": streams, "storages": storages}))
    except Exception as exc:  # the test prints what the reader said
        print(json.dumps({"error": str(exc)}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
