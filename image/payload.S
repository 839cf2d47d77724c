// The compressed kernel, stored unchanged. The build names the file.

        .section .payload, "a"
        .incbin PAYLOAD_FILE
